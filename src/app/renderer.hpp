// Ghostscript, bounded. A document Ghostscript renders (a PDF) runs in a
// process of its own, in a process group of its own, with limits that an
// administrator sets (server options render-memory and render-page-seconds):
// the memory it may take, and the processor's time it may spend on each
// page, on average (a page that comes early leaves its time to the pages
// after). A cancel ends it within a fraction of a second, as does the
// server's stop, and it never outlives the thread that started it (the
// kernel kills it when the server ends, however it ends). How it ended
// says why a page did not come: the job's cancel, the server's stop, a
// limit, or Ghostscript's own failure.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace app {

struct RenderLimits {
    int memory_mb = 1024;       // a 600-dpi A3 photograph takes some 400
    int page_seconds = 60;      // a page of a long report takes under one
};

// Whether the renderer is to stop, asked ten times a second.
enum class RenderStop : std::uint8_t { none, cancelled, server_stopped };
using StopCheck = std::function<RenderStop()>;

class Renderer {
public:
    // Runs `argv` (its program found on PATH), its standard output a pipe,
    // its standard error `stderr_fd`, within `limits`, until `should_stop`.
    Renderer(const std::vector<std::string>& argv, int stderr_fd, const RenderLimits& limits, StopCheck should_stop);
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    // Ends it (its whole group) if it still runs.
    ~Renderer();

    // Its standard output, which the caller closes.
    int output() const { return output_; }
    // A page has come: the next may take its share of the processor.
    void page_read();
    // Waits for its end. Refuses (base::Failure) when it did not end well:
    // stopped for the job's cancel or the server's stop (kind stopped), over
    // a limit, or failed in its own words (`last_words`).
    void finish(const std::string& last_words);

private:
    void watch(const StopCheck& should_stop);

    RenderLimits limits_;
    pid_t pid_ = -1;
    int output_ = -1;
    int pages_ = 0;
    std::mutex lock_;
    std::condition_variable ended_;
    bool done_ = false;
    std::atomic<RenderStop> stopped_for_{RenderStop::none};
    std::thread watcher_;
};

}  // namespace app
