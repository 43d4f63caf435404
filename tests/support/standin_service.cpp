#include "standin_service.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <system_error>

// Boost.JSON without its compiled library: this file holds its definitions.
#include <boost/json/src.hpp>

#include "core/protocol.h"
#include "net/http_client.h"

// Passed to posix_spawn so the script runs with the test's environment.
extern char** environ;

namespace quillora::testing {

namespace {

// Debian's interpreter: it is the one that has pyftpdlib.
constexpr const char* kPython = "/usr/bin/python3";
// The script's exit status when it cannot bind an address.
constexpr int kExitAddressInUse = 3;
// How many times start spawns the script while it keeps exiting with the address-in-use status,
// before giving up.
constexpr int kAddressAttempts = 8;
// Python's web server refuses longer request lines; a long fax log must fit.
constexpr std::size_t kMaxControlUrlLength = 60000;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A non-empty QUILLORA_SOURCE_DIR takes the script from that source tree; otherwise the path built
// into the tests is used.
std::filesystem::path scriptPath() {
    if (const char* source = std::getenv("QUILLORA_SOURCE_DIR"); source && *source) {
        return std::filesystem::path(source) / "tests" / "support" / "standin_service.py";
    }
    return QUILLORA_STANDIN_SCRIPT;
}

// Running as root the upload server listens on port 21, so stand-ins that run at once
// need loopback addresses of their own. The pid keeps processes apart, the counter the
// stand-ins of one process; what still clashes fails to bind and takes the next one.
std::string nextUploadAddress() {
    static std::atomic<unsigned> counter{0};
    // The index stays below 1 << 22, so the second octet runs from 64 to 127. Example: pid 1000
    // with counter 0 gives index 16000, and so the octets 64, 62 and 128.
    const unsigned index = (static_cast<unsigned>(::getpid()) * 16u + counter++) % (1u << 22);
    return "127." + std::to_string(64 + (index >> 16)) + "." + std::to_string((index >> 8) & 0xFF) +
           "." + std::to_string(index & 0xFF);
}

// Throws through Boost.JSON when value is not an object or when key is missing or not a string.
std::string text(const boost::json::value& value, std::string_view key) {
    return std::string(value.as_object().at(key).as_string());
}

// The stand-in sends the request head as Latin-1 text, one character per byte received.
std::string latin1Bytes(std::string_view utf8) {
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // A byte at or above 0x80 is taken as the lead of a two-byte sequence and folded with the
        // next byte into one: C3 A9 becomes E9. A lead byte standing last is copied unchanged.
        if (lead < 0x80 || i + 1 == utf8.size()) {
            bytes += static_cast<char>(lead);
            continue;
        }
        const auto next = static_cast<unsigned char>(utf8[++i]);
        bytes += static_cast<char>(((lead & 0x1F) << 6) | (next & 0x3F));
    }
    return bytes;
}

struct Child {
    pid_t pid = -1;
    int stdinWrite = -1;  // the script stops when this closes, should the test crash
    int stdoutRead = -1;
};

// Starts the interpreter with the given arguments, its stdin and stdout redirected to pipes whose
// other ends the caller gets in the Child. Throws system_error when a pipe or the spawn fails,
// after closing every descriptor it opened.
Child spawnScript(const std::vector<std::string>& arguments) {
    int input[2];
    int output[2];
    // O_CLOEXEC keeps these descriptors out of the child; only the copies that dup2 makes onto
    // stdin and stdout survive there.
    if (::pipe2(input, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    if (::pipe2(output, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(input[0]);
        ::close(input[1]);
        throw std::system_error(error, std::generic_category(), "pipe2");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);

    // The first argument is the interpreter path itself, so it becomes argv[0].
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    Child child;
    const int spawned = ::posix_spawn(&child.pid, kPython, &actions, nullptr, argv.data(), environ);
    // After the spawn the parent closes the child's ends, so that closing stdinWrite gives the
    // script end of input and the script's exit gives readLine end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    child.stdinWrite = input[1];
    child.stdoutRead = output[0];
    if (spawned != 0) {
        ::close(child.stdinWrite);
        ::close(child.stdoutRead);
        // posix_spawn returns its error number instead of setting errno.
        throw std::system_error(spawned, std::generic_category(), kPython);
    }
    return child;
}

// Blocks until the script has printed its line or has ended; empty when it ended.
std::string readLine(int fd) {
    std::string line;
    char c = 0;
    while (true) {
        // One byte per read, so nothing after the newline is taken from the pipe.
        const ssize_t got = ::read(fd, &c, 1);
        if (got == 1) {
            if (c == '\n') {
                return line;
            }
            line += c;
        } else if (got == 0 || errno != EINTR) {
            return {};
        }
    }
}

int waitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal, such as the SIGTERM sent by stop, yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Terminates and reaps the child, then closes both pipes; each field is reset to -1, so a second
// call does nothing.
void stop(Child& child) {
    if (child.pid > 0) {
        ::kill(child.pid, SIGTERM);
        waitForExit(child.pid);
        child.pid = -1;
    }
    for (int* fd : {&child.stdinWrite, &child.stdoutRead}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

}  // namespace

struct StandInService::Impl {
    Child child;
    std::string serviceHost;
    std::string uploadHost;
    std::filesystem::path uploadDirectory;
    bool ownsUploadDirectory = false;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    // Only a directory that start created is removed; one passed in through the options stays.
    ~Impl() {
        stop(child);
        if (ownsUploadDirectory) {
            std::error_code ignored;
            std::filesystem::remove_all(uploadDirectory, ignored);
        }
    }

    void start(const StandInOptions& options);
    boost::json::value control(const std::string& command, const Pairs& arguments) const;
};

void StandInService::Impl::start(const StandInOptions& options) {
    uploadDirectory = options.uploadDirectory;
    // mkdtemp replaces the XXXXXX in place, so pattern then names the new directory.
    if (uploadDirectory.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillora-upload-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        uploadDirectory = pattern;
        ownsUploadDirectory = true;
    }

    for (int attempt = 1;; ++attempt) {
        std::vector<std::string> arguments{
            kPython,        scriptPath().string(),    "--http-address",   options.httpAddress,
            "--upload-dir", uploadDirectory.string(), "--exit-with-stdin"};
        if (options.withUploadServer) {
            // Each attempt asks nextUploadAddress for a fresh upload address.
            arguments.insert(arguments.end(), {"--ftp-address", nextUploadAddress()});
        } else {
            arguments.emplace_back("--no-ftp");
        }
        child = spawnScript(arguments);
        const std::string line = readLine(child.stdoutRead);
        // The ready line is a JSON object with serviceHost and uploadHost; an empty line means the
        // script ended before printing it.
        if (!line.empty()) {
            const boost::json::value ready = boost::json::parse(line);
            serviceHost = text(ready, "serviceHost");
            uploadHost = text(ready, "uploadHost");
            return;
        }
        // Reap the ended script to learn its exit status, and clear pid so that stop closes the
        // pipes without signalling a process already reaped.
        const int status = waitForExit(child.pid);
        child.pid = -1;
        stop(child);
        // Only the address-in-use status is retried: a clash on attempts 1 to 7 starts the script
        // again, a clash on the eighth throws, and any other status throws at once.
        if (status != kExitAddressInUse || attempt == kAddressAttempts) {
            throw std::runtime_error("the stand-in service did not start (exit status " +
                                     std::to_string(status) + ")");
        }
    }
}

boost::json::value StandInService::Impl::control(const std::string& command,
                                                 const Pairs& arguments) const {
    // Keys go in as given and values through encodeQueryValue; the first pair follows '?', the
    // others '&'.
    std::string url = "http://" + serviceHost + "/__control/" + command;
    char separator = '?';
    for (const auto& [key, value] : arguments) {
        url += separator + key + "=" + encodeQueryValue(value);
        separator = '&';
    }
    net::HttpOptions httpOptions;
    // The default URL limit is raised so that a long set-fax-log request can still go out.
    httpOptions.maxUrlLength = kMaxControlUrlLength;
    net::HttpClient client(httpOptions);
    const std::optional<std::string> body = client.get(url);
    // A failed GET throws with the client's error text.
    if (!body) {
        throw std::runtime_error("stand-in control " + command + ": " + client.lastError());
    }
    boost::json::value reply = boost::json::parse(*body);
    // A reply holding an error key becomes an exception carrying that text.
    if (const auto* error = reply.as_object().if_contains("error")) {
        throw std::runtime_error("stand-in control " + command + ": " +
                                 std::string(error->as_string()));
    }
    return reply;
}

// If start throws, this object's destructor never runs, so the Impl is deleted here; its
// destructor stops any child and removes a directory that start created.
StandInService::StandInService(StandInOptions options) : impl_(new Impl) {
    try {
        impl_->start(options);
    } catch (...) {
        delete impl_;
        throw;
    }
}

StandInService::~StandInService() {
    delete impl_;
}

// The upload credentials are the class constants, and the site name and support address are fixed
// test values.
InstallationSettings StandInService::settings() const {
    return {.serviceHost = impl_->serviceHost,
            .serviceSiteName = "www.quillora.test",
            .supportEmailAddress = "support@quillora.test",
            .uploadHost = impl_->uploadHost,
            .uploadUserName = kUploadUserName,
            .uploadPassword = kUploadPassword};
}

std::string StandInService::serviceHost() const {
    return impl_->serviceHost;
}

std::filesystem::path StandInService::uploadDirectory() const {
    return impl_->uploadDirectory;
}

std::vector<RecordedRequest> StandInService::requests() const {
    const boost::json::value reply = impl_->control("requests", {});
    std::vector<RecordedRequest> recorded;
    for (const boost::json::value& entry : reply.as_object().at("requests").as_array()) {
        // rawHead comes back from the script as Latin-1 text and is turned back into the bytes
        // received.
        RecordedRequest request{latin1Bytes(text(entry, "rawHead")), text(entry, "path"), {}};
        for (const boost::json::value& pair : entry.as_object().at("query").as_array()) {
            // Each query entry is a two-element array of key and value.
            request.query.emplace_back(pair.as_array().at(0).as_string(),
                                       pair.as_array().at(1).as_string());
        }
        recorded.push_back(std::move(request));
    }
    return recorded;
}

// Fetches the whole log in one control request and keeps the requests whose path matches exactly.
std::vector<RecordedRequest> StandInService::requestsTo(std::string_view path) const {
    std::vector<RecordedRequest> matching;
    for (RecordedRequest& request : requests()) {
        if (request.path == path) {
            matching.push_back(std::move(request));
        }
    }
    return matching;
}

void StandInService::clearRequests() {
    impl_->control("clear-requests", {});
}

void StandInService::addAccount(const std::string& loginName, const std::string& password,
                                const std::string& userID, const std::string& credits) {
    impl_->control("add-account", {{"loginName", loginName},
                                   {"password", password},
                                   {"userID", userID},
                                   {"credits", credits}});
}

void StandInService::setCredits(const std::string& loginName, const std::string& credits) {
    impl_->control("set-credits", {{"loginName", loginName}, {"credits", credits}});
}

void StandInService::setFaxLog(const std::string& loginName,
                               const std::vector<std::string>& records) {
    // A long log does not fit into one control request: it goes in as many as it needs,
    // each after the first adding its records to the log.
    constexpr std::size_t kFixedPartsOfTheUrl = 100;  // scheme, path, the other keys
    // Each URL holds the host, a fixed allowance for the rest and the encoded login name.
    const std::size_t headLength =
        impl_->serviceHost.size() + kFixedPartsOfTheUrl + encodeQueryValue(loginName).size();
    Pairs arguments{{"loginName", loginName}};
    std::size_t length = headLength;
    for (const std::string& record : records) {
        const std::size_t added =
            std::string_view("&record=").size() + encodeQueryValue(record).size();
        // The length > headLength test puts at least one record into each request, even a record
        // that exceeds the limit alone. Example with a head of 130 and records adding 20000 each:
        // the first two reach 40130, the third would make 60130, so those two go out and the third
        // starts an appending request.
        if (length > headLength && length + added > kMaxControlUrlLength) {
            impl_->control("set-fax-log", arguments);
            arguments = {{"loginName", loginName}, {"append", "1"}};
            length = headLength;
        }
        arguments.emplace_back("record", record);
        length += added;
    }
    // The last request always goes out, so an empty list of records still sends one set-fax-log
    // carrying only the login name.
    impl_->control("set-fax-log", arguments);
}

// An empty reply clears the fixed answer for path.
void StandInService::setFixedReply(const std::string& path, const std::string& reply) {
    impl_->control("set-reply", {{"path", path}, {"reply", reply}});
}

}  // namespace quillora::testing
