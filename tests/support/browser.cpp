#include "support/browser.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace test_support {

namespace {

// How long the browser may take to answer before the test gives it up.
constexpr int kAnswerMs = 30000;

class JsonReader {
public:
    explicit JsonReader(const std::string& text) : s_(text) {}

    bool value(Json& out) {
        space();
        if (at_ >= s_.size()) return false;
        const char c = s_[at_];
        if (c == '{') return object(out);
        if (c == '[') return array(out);
        if (c == '"') {
            out.kind = Json::Kind::string;
            return string(out.text);
        }
        if (word("true")) {
            out.kind = Json::Kind::boolean;
            out.boolean = true;
            return true;
        }
        if (word("false")) {
            out.kind = Json::Kind::boolean;
            return true;
        }
        if (word("null")) return true;
        char* end = nullptr;
        out.number = std::strtod(s_.c_str() + at_, &end);
        if (end == s_.c_str() + at_) return false;
        out.kind = Json::Kind::number;
        at_ = static_cast<std::size_t>(end - s_.c_str());
        return true;
    }

private:
    void space() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) ++at_;
    }
    bool word(const char* w) {
        const std::string text = w;
        if (s_.compare(at_, text.size(), text) != 0) return false;
        at_ += text.size();
        return true;
    }
    bool object(Json& out) {
        out.kind = Json::Kind::object;
        ++at_;
        space();
        if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
        while (true) {
            space();
            std::string name;
            if (at_ >= s_.size() || s_[at_] != '"' || !string(name)) return false;
            space();
            if (at_ >= s_.size() || s_[at_++] != ':') return false;
            if (!value(out.members[name])) return false;
            space();
            if (at_ >= s_.size()) return false;
            if (s_[at_] == '}') return ++at_, true;
            if (s_[at_++] != ',') return false;
        }
    }
    bool array(Json& out) {
        out.kind = Json::Kind::array;
        ++at_;
        space();
        if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
        while (true) {
            out.items.emplace_back();
            if (!value(out.items.back())) return false;
            space();
            if (at_ >= s_.size()) return false;
            if (s_[at_] == ']') return ++at_, true;
            if (s_[at_++] != ',') return false;
        }
    }
    bool string(std::string& out) {
        ++at_;
        while (at_ < s_.size() && s_[at_] != '"') {
            char c = s_[at_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) return false;
            c = s_[at_++];
            switch (c) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    if (at_ + 4 > s_.size()) return false;
                    const auto code = static_cast<unsigned>(std::strtoul(s_.substr(at_, 4).c_str(), nullptr, 16));
                    at_ += 4;
                    // UTF-8 of the code (the pages' text is of the first plane).
                    if (code < 0x80) {
                        out += static_cast<char>(code);
                    } else if (code < 0x800) {
                        out += static_cast<char>(0xc0 | code >> 6);
                        out += static_cast<char>(0x80 | (code & 0x3f));
                    } else {
                        out += static_cast<char>(0xe0 | code >> 12);
                        out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
                        out += static_cast<char>(0x80 | (code & 0x3f));
                    }
                    break;
                }
                default: out += c;
            }
        }
        if (at_ >= s_.size()) return false;
        ++at_;
        return true;
    }

    const std::string& s_;
    std::size_t at_ = 0;
};

std::string base64(const std::string& text) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, text.size() - i);
        unsigned v = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            v = v << 8 | (k < n ? static_cast<unsigned char>(text[i + k]) : 0U);
        }
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

}  // namespace

const Json& Json::operator[](const std::string& name) const {
    static const Json kNone;
    const auto found = members.find(name);
    return found != members.end() ? found->second : kNone;
}

Json parse_json(const std::string& text) {
    Json value;
    JsonReader reader(text);
    if (!reader.value(value)) return {};
    return value;
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
            out += code;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string chromium_path() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (::access(path, X_OK) == 0) return path;
    }
    return "";
}

Browser::Browser(const std::filesystem::path& folder) {
    const std::string program = chromium_path();
    if (program.empty()) return;
    int commands[2];
    int answers[2];
    if (::pipe2(commands, O_CLOEXEC) != 0) return;
    if (::pipe2(answers, O_CLOEXEC) != 0) {
        ::close(commands[0]);
        ::close(commands[1]);
        return;
    }
    const std::vector<std::string> args = {
        program,
        "--headless",
        "--no-sandbox",  // the pages are the test's own, on loopback
        "--disable-gpu",
        "--disable-dev-shm-usage",
        "--remote-debugging-pipe",
        "--user-data-dir=" + (folder / "browser").string(),
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-default-apps",
        "--disable-domain-reliability",
        "--disable-client-side-phishing-detection",
        "--disable-features=MediaRouter,OptimizationHints,Translate,AutofillServerCommunication",
        "--no-pings",
        // Nothing but loopback: every other address to a proxy on a port
        // nothing listens on (loopback itself is never proxied).
        "--proxy-server=127.0.0.1:9",
        "about:blank",
    };
    pid_ = ::fork();
    if (pid_ < 0) return;
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The protocol's pipes are its descriptors 3 (commands) and 4
        // (answers); its own output goes to a file in the folder.
        ::dup2(commands[0], 3);
        ::dup2(answers[1], 4);
        const int log = ::open((folder / "browser.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
        }
        ::setenv("HOME", folder.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(commands[0]);
    ::close(answers[1]);
    to_browser_ = commands[1];
    from_browser_ = answers[0];
}

Browser::~Browser() {
    if (to_browser_ >= 0) ::close(to_browser_);
    if (from_browser_ >= 0) ::close(from_browser_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void Browser::send(int id, const std::string& method, const std::string& params, const std::string& session) {
    std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":" + json_string(method) +
                          ",\"params\":" + (params.empty() ? "{}" : params);
    if (!session.empty()) message += ",\"sessionId\":" + json_string(session);
    message += "}";
    message += '\0';
    std::size_t done = 0;
    while (done < message.size()) {
        const ssize_t n = ::write(to_browser_, message.data() + done, message.size() - done);
        if (n <= 0) throw std::runtime_error("the browser stopped reading");
        done += static_cast<std::size_t>(n);
    }
}

Json Browser::receive() {
    while (pending_.find('\0') == std::string::npos) {
        pollfd ready{from_browser_, POLLIN, 0};
        if (::poll(&ready, 1, kAnswerMs) != 1) throw std::runtime_error("the browser did not answer");
        char chunk[65536];
        const ssize_t n = ::read(from_browser_, chunk, sizeof chunk);
        if (n <= 0) throw std::runtime_error("the browser ended");
        pending_.append(chunk, static_cast<std::size_t>(n));
    }
    const std::size_t end = pending_.find('\0');
    const std::string message = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return parse_json(message);
}

Json Browser::call(const std::string& method, const std::string& params, const std::string& session) {
    const int id = next_id_++;
    send(id, method, params, session);
    while (true) {
        Json answer = receive();
        if (answer["id"].kind == Json::Kind::number && static_cast<int>(answer["id"].number) == id) {
            if (answer["error"].kind != Json::Kind::null) {
                throw std::runtime_error(method + ": " + answer["error"]["message"].text);
            }
            return answer["result"];
        }
        events_.push_back(std::move(answer));
    }
}

Json Browser::next_event() {
    if (events_.empty()) return receive();
    Json event = std::move(events_.front());
    events_.pop_front();
    return event;
}

Browser::Tab Browser::open_tab(const std::string& authorization) {
    const Json target = call("Target.createTarget", "{\"url\":\"about:blank\"}");
    const Json attached = call("Target.attachToTarget",
                               "{\"targetId\":" + json_string(target["targetId"].text) + ",\"flatten\":true}");
    Tab tab{attached["sessionId"].text};
    call("Page.enable", "", tab.session);
    call("Network.enable", "", tab.session);
    if (!authorization.empty()) {
        call("Network.setExtraHTTPHeaders",
             "{\"headers\":{\"Authorization\":" + json_string("Basic " + base64(authorization)) + "}}", tab.session);
    }
    return tab;
}

int Browser::wait_for_load(const Tab& tab) {
    int status = 0;
    while (true) {
        const Json event = next_event();
        if (event["sessionId"].text != tab.session) continue;
        const std::string& method = event["method"].text;
        if (method == "Network.responseReceived" && event["params"]["type"].text == "Document") {
            status = static_cast<int>(event["params"]["response"]["status"].number);
        } else if (method == "Page.loadEventFired") {
            return status;
        }
    }
}

int Browser::go(const Tab& tab, const std::string& url) {
    call("Page.navigate", "{\"url\":" + json_string(url) + "}", tab.session);
    return wait_for_load(tab);
}

int Browser::go_by_script(const Tab& tab, const std::string& script) {
    evaluate(tab, script);
    return wait_for_load(tab);
}

std::string Browser::evaluate(const Tab& tab, const std::string& script) {
    const Json result = call("Runtime.evaluate", "{\"expression\":" + json_string(script) + ",\"returnByValue\":true}",
                             tab.session);
    const Json& value = result["result"]["value"];
    if (value.kind == Json::Kind::string) return value.text;
    if (value.kind == Json::Kind::number) return std::to_string(value.number);
    if (value.kind == Json::Kind::boolean) return value.boolean ? "true" : "false";
    return "";
}

std::string Browser::text(const Tab& tab) { return evaluate(tab, "document.body ? document.body.innerText : ''"); }

}  // namespace test_support
