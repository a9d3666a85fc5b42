/*
 * Runs a cupsd as a child process with its configuration, logs, spool and output under one folder,
 * and manages it with lpadmin. start() makes the folders, writes the configuration and the queue
 * description, launches the server, waits for its socket and then adds the queue, so each stage
 * relies on the ones before it. CUPS_SERVER is set in the test's own environment and inherited by
 * the tools that run() launches, so lpadmin and the test's own CUPS requests reach the same
 * server. stop() ends the child; removing the folder is left to the caller.
 */
#pragma once
// A CUPS server of the test's own: its socket, spool and configuration in one folder, one
// queue that prints into a file there, and CUPS_SERVER pointed at it before anything asks
// CUPS, so the machine's printers never show.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <string>

namespace varnola::testing {

class PrivateCupsd {
  public:
    static constexpr const char* kQueue = "VarnolaTest";
    // Tests expect the two names together as "Test Printer on VarnolaTest", so a change to either
    // one breaks their expected lines.
    static constexpr const char* kDescription = "Test Printer";

    // Empty when the server runs; else why it could not start.
    std::string start(const std::string& dir) {
        dir_ = QString::fromStdString(dir);
        socket_ = dir_ + "/cups.sock";
        ::setenv("CUPS_SERVER", socket_.toLocal8Bit().constData(), 1);
        const QString cupsd = find_program({"/usr/sbin/cupsd", "/usr/local/sbin/cupsd"});
        if (cupsd.isEmpty()) return "cupsd is not installed (Debian cups-daemon)";
        if (find_program({"/usr/sbin/lpadmin"}).isEmpty())
            return "lpadmin is not installed (Debian cups-client)";
        // The filters run as another user: the folders must be theirs to read.
        ::chmod(dir.c_str(), 0755);
        // mkpath makes missing parents too, so "bin/filter" also creates the bin folder that the
        // links below are placed in.
        for (const char* sub :
             {"etc", "spool", "cache", "state", "tmp", "log", "out", "bin/filter"})
            QDir().mkpath(dir_ + "/" + sub);
        ::chmod((dir + "/out").c_str(), 0777);
        ::chmod((dir + "/tmp").c_str(), 01777);
        // ServerBin below points at this bin folder, so cupsd looks here for its helper programs.
        // The installed ones are linked in, while bin/filter stays a real folder that holds the
        // test's own filter.
        for (const char* sub : {"daemon", "backend", "notifier"})
            QFile::link(QStringLiteral("/usr/lib/cups/") + sub, dir_ + "/bin/" + sub);
        // The queue's one filter hands the PDF on as it is.
        write(dir_ + "/bin/filter/varnolacopy",
              "#!/bin/sh\nif [ -n \"$6\" ]; then exec cat \"$6\"; else exec cat; fi\n");
        ::chmod((dir + "/bin/filter/varnolacopy").c_str(), 0755);
        // No authentication is asked for, because lpadmin runs here without anyone to type a
        // password.
        write(dir_ + "/cupsd.conf", "Listen " + socket_ +
                                        "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                                        "DefaultAuthType None\n<Location />\n  Order allow,deny\n"
                                        "  Allow all\n</Location>\n");
        // FileDevice Yes is what lets a queue have a file: address; without it cupsd refuses the
        // device given to lpadmin below.
        write(dir_ + "/cups-files.conf",
              "ServerRoot " + dir_ + "/etc\nRequestRoot " + dir_ + "/spool\nCacheDir " + dir_ +
                  "/cache\nStateDir " + dir_ + "/state\nTempDir " + dir_ + "/tmp\nErrorLog " +
                  dir_ + "/log/error_log\nAccessLog " + dir_ + "/log/access_log\nPageLog " + dir_ +
                  "/log/page_log\nPrintcap " + dir_ + "/printcap\nFileDevice Yes\n" + "ServerBin " +
                  dir_ + "/bin\nDataDir /usr/share/cups\n");
        write(dir_ + "/queue.ppd", kPpd);
        server_.setProgram(cupsd);
        // -f keeps cupsd in the foreground. Otherwise it would fork into the background, and
        // server_ would hold a parent that has already exited instead of the server to be stopped
        // later.
        server_.setArguments({"-f", "-c", dir_ + "/cupsd.conf", "-s", dir_ + "/cups-files.conf"});
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.start();
        if (!server_.waitForStarted(10000)) return "cupsd could not be started";
        // A started process is not yet a listening one, and lpadmin needs the socket. 200 checks
        // 50 ms apart give the 10 s named in the message below.
        for (int i = 0; i < 200 && !QFile::exists(socket_); ++i) {
            if (server_.state() != QProcess::Running)
                return "cupsd ended at once: " + server_.readAll().toStdString();
            QThread::msleep(50);
        }
        if (!QFile::exists(socket_)) return "cupsd made no socket within 10 s";
        // -E has to follow -p: there it enables the queue and makes it accept jobs, while ahead of
        // -p it would ask for encryption.
        if (!run("lpadmin", {"-p", kQueue, "-D", kDescription, "-E", "-v", "file://" + output(),
                             "-P", dir_ + "/queue.ppd"}))
            return "lpadmin could not add the queue: " + last_output_;
        if (!run("lpadmin", {"-d", kQueue})) return "lpadmin could not make the queue default";
        return {};
    }
    ~PrivateCupsd() { stop(); }
    // SIGTERM gives cupsd up to 10 s to finish by itself before it is killed, and the last wait
    // collects the killed process. A second call, as from the destructor after a test's own
    // stop(), finds nothing running and does nothing.
    void stop() {
        if (server_.state() == QProcess::Running) {
            server_.terminate();
            if (!server_.waitForFinished(10000)) server_.kill();
            server_.waitForFinished(5000);
        }
    }
    // The file the queue prints into.
    QString output() const { return dir_ + "/out/printed.pdf"; }
    bool remove_queue() { return run("lpadmin", {"-x", kQueue}); }

    // True when the tool ends within 20 s with exit code 0. Its error text is merged into
    // last_output_, which the next call overwrites, so read it straight after a failure.
    bool run(const QString& program, const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        const bool ok =
            p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        last_output_ = p.readAll().toStdString();
        return ok;
    }

  private:
    static QString find_program(const QStringList& places) {
        for (const QString& p : places)
            if (QFile::exists(p)) return p;
        return {};
    }
    // Truncating replaces what an earlier start() in the same folder wrote. The file is closed on
    // return, so the next step reads the finished text.
    static void write(const QString& path, const QString& text) {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.toUtf8());
    }
    // A PostScript-free queue description: Letter, A4 and the DL envelope (a page twice as
    // long as it is wide) with quarter-inch margins, and the filter above from PDF to the
    // device.
    static constexpr const char* kPpd =
        "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
        "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"VARNOLA.PPD\"\n"
        "*Manufacturer: \"Varnola\"\n*Product: \"(Varnola Test)\"\n*ModelName: \"Varnola Test\"\n"
        "*ShortNickName: \"Varnola Test\"\n*NickName: \"Varnola Test\"\n"
        "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
        "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
        "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
        "*cupsFilter2: \"application/pdf application/vnd.cups-pdf 0 varnolacopy\"\n"
        "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
        "*DefaultPageSize: Letter\n"
        "*PageSize Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
        "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
        "*PageSize EnvDL/Envelope DL: \"<</PageSize[312 624]>>setpagedevice\"\n*CloseUI: "
        "*PageSize\n"
        "*OpenUI *PageRegion/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n"
        "*DefaultPageRegion: Letter\n"
        "*PageRegion Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
        "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
        "*PageRegion EnvDL/Envelope DL: \"<</PageSize[312 624]>>setpagedevice\"\n"
        "*CloseUI: *PageRegion\n"
        "*DefaultImageableArea: Letter\n*ImageableArea Letter/US Letter: \"18 18 594 774\"\n"
        "*ImageableArea A4/A4: \"18 18 577 824\"\n"
        "*ImageableArea EnvDL/Envelope DL: \"18 18 294 606\"\n*DefaultPaperDimension: Letter\n"
        "*PaperDimension Letter/US Letter: \"612 792\"\n*PaperDimension A4/A4: \"595 842\"\n"
        "*PaperDimension EnvDL/Envelope DL: \"312 624\"\n";

    QString dir_;
    QString socket_;
    QProcess server_;
    std::string last_output_;
};

}  // namespace varnola::testing
