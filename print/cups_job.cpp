/*
 * Sends a print job held and later releases or cancels it, and lists a user's active jobs and the
 * server's queues. `CupsHeldJob` must be built before printing starts, because it notes the
 * highest job id so far and adds the hold option to the printer's engine. `settle`, called after
 * the document ended, looks for newer jobs with the program's title and acts on those.
 */
#include "print/cups_job.h"

#include <cups/cups.h>

#include <QPrintEngine>
#include <QPrinter>
#include <QStringList>
#include <algorithm>

namespace varnola {

namespace {

// The print engine's key for CUPS job options (pairs of name and value).
const QPrintEngine::PrintEnginePropertyKey kCupsOptions =
    QPrintEngine::PrintEnginePropertyKey(0xfe00);

// Owns the array libcups allocates and frees it on leaving scope. The argument 1 limits the list
// to the current user's jobs; a failed query, reported as a negative count, becomes an empty list.
struct Jobs {
    cups_job_t* list = nullptr;
    int count = 0;
    Jobs(const std::string& queue, int which) {
        count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, queue.c_str(), 1, which);
        if (count < 0) count = 0;
    }
    ~Jobs() { cupsFreeJobs(count, list); }
};

bool release(int id, std::string* error) {
    ipp_t* request = ippNewRequest(IPP_OP_RELEASE_JOB);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    // `cupsDoRequest` frees the request itself, so only the response is deleted here. Status codes
    // up to `IPP_STATUS_OK_CONFLICTING` count as success.
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/jobs/"));
    if (cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        if (error) *error = cupsLastErrorString();
        return false;
    }
    return true;
}

}  // namespace

CupsHeldJob::CupsHeldJob(QPrinter& printer, std::string queue) : queue_(std::move(queue)) {
    Jobs all(queue_, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < all.count; ++i) last_before_ = std::max(last_before_, all.list[i].id);
    QStringList options = printer.printEngine()->property(kCupsOptions).toStringList();
    options << QStringLiteral("job-hold-until") << QStringLiteral("indefinite");
    printer.printEngine()->setProperty(kCupsOptions, options);
}

bool CupsHeldJob::settle(bool cancel, std::string* error) {
    Jobs all(queue_, CUPS_WHICHJOBS_ALL);
    bool found = false, ok = true;
    for (int i = 0; i < all.count; ++i) {
        const cups_job_t& job = all.list[i];
        // With 41 as the last earlier id, job 42 is taken only if its title matches. The null
        // check is needed because a `std::string` can't be built from null.
        if (job.id <= last_before_ || std::string(job.title ? job.title : "") != "VARNOLA")
            continue;
        found = true;
        if (job.state >= IPP_JSTATE_STOPPED) continue;  // finished already
        if (cancel) {
            if (!cupsCancelJob2(CUPS_HTTP_DEFAULT, queue_.c_str(), job.id, 1)) {
                ok = false;
                if (error) *error = cupsLastErrorString();
            }
        } else if (job.state == IPP_JSTATE_HELD) {
            // `release` stands first so that it still runs when an earlier job has failed.
            ok = release(job.id, error) && ok;
        }
    }
    // Finding nothing is an error only when releasing; on cancel there is nothing left to stop.
    if (!found && !cancel) {
        if (error) *error = "the printer " + queue_ + " did not take the job";
        return false;
    }
    return ok;
}

std::vector<int> cups_active_jobs(const std::string& queue) {
    Jobs active(queue, CUPS_WHICHJOBS_ACTIVE);
    std::vector<int> ids;
    for (int i = 0; i < active.count; ++i) ids.push_back(active.list[i].id);
    return ids;
}

// Sorting makes two listings comparable whatever order the server used.
std::vector<std::string> cups_queue_signatures() {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        std::string s = dests[i].name ? dests[i].name : "";
        if (dests[i].instance) s += std::string("/") + dests[i].instance;
        const char* info = cupsGetOption("printer-info", dests[i].num_options, dests[i].options);
        s += '\t';
        if (info) s += info;
        out.push_back(std::move(s));
    }
    cupsFreeDests(count, dests);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace varnola
