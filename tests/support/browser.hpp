// A real browser for the tests of the web pages: Debian's Chromium,
// headless, driven through its DevTools protocol on a pair of pipes
// (--remote-debugging-pipe), with a profile in the test's folder. It reaches
// loopback alone: every other address goes to a proxy that is not there,
// and its background services (updates, safe browsing, sync) are off.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

// The browser's program, empty where it is not installed.
std::string chromium_path();

// A JSON value, as the protocol answers.
struct Json {
    enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> members;

    // The member of this name (a null value where there is none).
    const Json& operator[](const std::string& name) const;
};
// Parses `text`; a null value for text that is no JSON.
Json parse_json(const std::string& text);
// `text` as a JSON string, quoted.
std::string json_string(const std::string& text);

class Browser {
public:
    // Starts the browser, its profile in `folder`.
    explicit Browser(const std::filesystem::path& folder);
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;
    ~Browser();
    bool running() const { return pid_ > 0; }

    // A tab of its own; with `authorization` ("user:password") every
    // request it makes signs in with HTTP Basic.
    struct Tab {
        std::string session;
    };
    Tab open_tab(const std::string& authorization = "");
    // Goes to `url` and waits for the page's load: the HTTP status of the
    // page.
    int go(const Tab& tab, const std::string& url);
    // Runs `script` in the page and waits for the page it leads to (a form
    // submitted): that page's HTTP status.
    int go_by_script(const Tab& tab, const std::string& script);
    // The text of the page, as a reader sees it.
    std::string text(const Tab& tab);
    // A script's value, as text.
    std::string evaluate(const Tab& tab, const std::string& script);

private:
    Json call(const std::string& method, const std::string& params, const std::string& session = "");
    void send(int id, const std::string& method, const std::string& params, const std::string& session);
    Json receive();
    Json next_event();
    int wait_for_load(const Tab& tab);

    pid_t pid_ = -1;
    int to_browser_ = -1;
    int from_browser_ = -1;
    int next_id_ = 1;
    std::string pending_;
    std::deque<Json> events_;  // those that came while a call waited
};

}  // namespace test_support
