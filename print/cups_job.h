#pragma once
// A CUPS job that prints only once it ended well: the job is sent held, then released after
// a good end or cancelled (and purged) after Cancel, so a cancelled job never reaches paper.

#include <string>
#include <vector>

class QPrinter;

namespace varnola {

class CupsHeldJob {
  public:
    // Notes the queue's last job and asks `printer` (set to that queue) to send its job held.
    CupsHeldJob(QPrinter& printer, std::string queue);
    // After the document ended: releases the job (cancel false) or cancels it. False (with
    // the reason) when the job was not found or the server refused.
    bool settle(bool cancel, std::string* error = nullptr);

  private:
    std::string queue_;
    int last_before_ = 0;
};

// The ids of this user's jobs on a queue that are not finished yet.
std::vector<int> cups_active_jobs(const std::string& queue);

// The queues the CUPS server lists now, each as its name (with "/instance" for an instance)
// and its description, sorted; empty without a server. Callable from any thread: libcups
// keeps a connection per thread.
std::vector<std::string> cups_queue_signatures();

}  // namespace varnola
