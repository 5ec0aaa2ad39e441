// What a job tells the person or the system that runs it: a page begun,
// its progress, its colours counted, a page done, a warning, and a refusal.
// Each program says these in its own way (a line on standard error, a print
// spooler's protocol, a server's job log); the page path only calls them. Every call has a default that says nothing.
#pragma once

#include <cstdio>
#include <string>

namespace base {

class JobEvents {
public:
    virtual ~JobEvents() = default;
    virtual void page_started(int /*page*/) {}
    // Rows read so far, in per cent of the page's.
    virtual void page_progress(int /*page*/, int /*percent*/) {}
    virtual void counting_colours(int /*page*/) {}
    virtual void colours_counted(int /*page*/, int /*colours*/) {}
    // A page written whole, `copies` times.
    virtual void page_done(int /*page*/, int /*copies*/) {}
    virtual void warning(const std::string& /*text*/) {}
    // The run was refused: its message, or a command line the program does
    // not take (the usage text).
    virtual void refusal(const std::string& /*message*/) {}
    virtual void usage(const std::string& /*usage_text*/) {}
    // The job was stopped as asked, and closed: by default said as a refusal.
    virtual void stopped(const std::string& message) { refusal(message); }
};

// A program's refusals as a line on `stream` (standard error):
// "PROGRAM: message" and "usage: PROGRAM usage-text".
class ProgramEvents : public JobEvents {
public:
    ProgramEvents(const char* program, std::FILE* stream) : program_(program), stream_(stream) {}
    void refusal(const std::string& message) override;
    void usage(const std::string& usage_text) override;

protected:
    std::FILE* stream() const { return stream_; }

private:
    const char* program_;
    std::FILE* stream_;
};

}  // namespace base
