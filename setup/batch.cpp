/*
 * Runs the installer from the command line, either installing without dialogs or packing the
 * media. For an installation the words are checked first, then run_install is driven through a
 * BatchUi that prints each message and answers from the options instead of asking. The outcome,
 * together with whether a failure message was printed on the way, decides the exit code. Packing
 * gathers two directories and an optional disk size, and leaves the work to pack_media.
 */
#include "setup/batch.h"

#include <cstdlib>
#include <ostream>

#include "setup/install.h"
#include "setup/pack.h"

namespace varnola::setup {
namespace {

// Stands in for the person at the dialogs: the answers are fixed at construction, and failed() is
// read after the run to choose the exit code.
class BatchUi : public InstallUi {
  public:
    BatchUi(std::ostream& out, std::vector<std::string> sources, bool ini, bool overwrite)
        : out_(out), sources_(std::move(sources)), ini_(ini), overwrite_(overwrite) {}

    int message(Msg msg, const std::string& arg) override {
        MessageText m = message_text(msg, arg);
        out_ << m.title << ": " << m.text << "\n";
        // These messages report errors and not decisions. They are remembered because the outcome
        // of run_install need not be Failed after one of them, and the exit code should still show
        // it.
        if (msg == Msg::CannotCreate || msg == Msg::NoDiskSpace || msg == Msg::BadFormat)
            failed_ = true;
        if (!m.yes_no) return kResultOk;
        // Only the two questions covered by options can get a Yes; every other yes/no question is
        // answered No.
        bool yes = msg == Msg::PathExists ? overwrite_ : msg == Msg::IniExists ? ini_ : false;
        out_ << (yes ? "Yes" : "No") << "\n";
        return yes ? kResultYes : kResultNo;
    }
    void show_progress() override {}
    void status(const std::string& line105, const std::string& line106) override {
        out_ << line105 << "\n" << line106 << "\n";
    }
    void status_line105(const std::string& line105) override { out_ << line105 << "\n"; }
    void pump() override {}
    bool stop_requested() override { return false; }
    // Each further --source is the next medium; with none left the question is cancelled.
    bool ask_diskette(const std::string& source_name, std::string& source_path) override {
        out_ << "Varnola - Install: Could not find file " << source_name
             << ".\nPlease insert Varnola Install diskette in the following drive.\n";
        // With two sources the first request hands out sources_[1] and the second one cancels, so
        // a missing file cannot make the run ask for ever.
        if (next_ >= sources_.size()) {
            out_ << "Cancel\n";
            return false;
        }
        source_path = sources_[next_++];
        out_ << source_path << "\n";
        return true;
    }
    void close_progress() override {}
    void goodbye() override { out_ << "Varnola installed successfully!\n"; }
    bool failed() const { return failed_; }

  private:
    std::ostream& out_;
    std::vector<std::string> sources_;
    // Starts at 1 because run_batch already gives sources_[0] to the installation as its first
    // medium.
    size_t next_ = 1;
    bool ini_, overwrite_;
    bool failed_ = false;
};

// Accepts exactly "yes" or "no". For any other word it returns false and leaves value untouched.
bool yes_no(const std::string& word, bool& value) {
    if (word == "yes")
        value = true;
    else if (word == "no")
        value = false;
    else
        return false;
    return true;
}

}  // namespace

int run_batch(FileIO& io, const std::vector<std::string>& args, std::ostream& out) {
    std::vector<std::string> sources;
    std::string target;
    bool have_target = false, have_ini = false, have_overwrite = false;
    bool ini = false, overwrite = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Each option takes a value, so words are read in pairs. This test comes before the name
        // is looked at: a lone last word is reported as lacking a value even if it is unknown.
        if (i + 1 >= args.size()) {
            out << "vsetup: " << a << " needs a value\n";
            return kExitFailed;
        }
        const std::string& v = args[++i];
        if (a == "--source") {
            // Gives the directory a closing slash, so "/media/a" becomes "/media/a/"; an empty
            // word is left empty.
            sources.push_back(v.empty() || v.back() == '/' ? v : v + "/");
        } else if (a == "--target") {
            target = v;
            have_target = true;
        } else if (a == "--ini" && yes_no(v, ini)) {
            have_ini = true;
        } else if (a == "--overwrite" && yes_no(v, overwrite)) {
            have_overwrite = true;
        } else {
            out << "vsetup: unknown option " << a << " " << v << "\n";
            return kExitFailed;
        }
    }
    // Both answers must be given explicitly, since nobody can be asked later. This check also
    // guarantees that sources[0] exists below.
    if (sources.empty() || !have_target || !have_ini || !have_overwrite) {
        out << "usage: vsetup --batch --source DIR [--source DIR ...] --target DIR "
               "--ini yes|no --overwrite yes|no\n";
        return kExitFailed;
    }
    BatchUi ui(out, sources, ini, overwrite);
    InstallSetup setup{target, sources[0], settings_dir_from_env(), menu_folders_from_env()};
    InstallOutcome outcome = run_install(io, ui, setup);
    if (outcome == InstallOutcome::Installed) return kExitInstalled;
    // A printed failure message outweighs the outcome. Only a run that neither installed, failed
    // nor printed such a message counts as stopped.
    return ui.failed() || outcome == InstallOutcome::Failed ? kExitFailed : kExitStopped;
}

int run_pack(const std::vector<std::string>& args, const std::string& installer,
             std::ostream& out) {
    PackOptions options;
    options.installer = installer;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--disk-size" && i + 1 < args.size()) {
            char* end = nullptr;
            options.disk_size = std::strtoull(args[++i].c_str(), &end, 10);
            // strtoull leaves end at the first character it could not use, so "1000k" stops at the
            // k and is refused.
            if (!end || *end) {
                out << "vsetup: --disk-size needs a number of bytes\n";
                return kExitFailed;
            }
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) {
        out << "usage: vsetup --pack BUILD_DIR OUT_DIR [--disk-size BYTES]\n";
        return kExitFailed;
    }
    options.build_dir = positional[0];
    options.out_dir = positional[1];
    std::vector<std::string> notes;
    std::string error;
    bool ok = pack_media(options, notes, error);
    // The notes are printed before the result is examined, so they appear when packing fails as
    // well.
    for (const std::string& n : notes) out << "vsetup: " << n << "\n";
    if (!ok) {
        out << "vsetup: " << error << "\n";
        return kExitFailed;
    }
    out << "vsetup: media written to " << options.out_dir << "\n";
    return kExitInstalled;
}

}  // namespace varnola::setup
