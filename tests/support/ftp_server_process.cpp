/*
 * Starts the Python FTP server script as a child process and waits until the child reports where
 * it listens. The constructor first prepares a scratch folder. It then hands bindOnLoopback a
 * spawn attempt that reports bound, inUse or failed. Each attempt reads the child's first stdout
 * line within kStartLimit and parses "listening <address> <port>" from it. The parent holds the
 * write end of the child's stdin in stdinPipe_ until stop or the destructor signals and reaps the
 * child and closes that pipe. commands reads the log file the child writes into the scratch
 * folder.
 */
#include "ftp_server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ftp_loopback.h"

extern char** environ;

namespace quillora::testing {

namespace {

// Debian's interpreter: the one that has python3-pyftpdlib.
constexpr const char* kPython = "/usr/bin/python3";
// Starting Python and pyftpdlib takes a fraction of a second; this only keeps a broken
// start from hanging the test.
constexpr std::chrono::seconds kStartLimit{30};

std::filesystem::path makeScratchFolder() {
    // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the path of the folder it
    // created.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillora-ftp-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder for the FTP server");
    }
    return pattern;
}

// The first line the server prints, or what kept it from printing one.
std::string readFirstLine(int fd) {
    std::string line;
    // The deadline is fixed once, and each pass polls only for the time left, so the whole line,
    // not each byte, gets at most kStartLimit.
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) {
            return "timeout";
        }
        char c = 0;
        // Reading one byte at a time stops the read exactly at the newline.
        const ssize_t count = ::read(fd, &c, 1);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // End of file (the child exited or closed stdout) or a read error: the partial line is
        // returned behind "ended " so it can go into the error message.
        if (count <= 0) {
            return "ended " + line;
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
}

void endProcess(int& pid) {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        int status = 0;
        // Reaps the child, retrying when a signal interrupts the wait, so it is not left behind as
        // a zombie.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Resetting pid makes a second call, such as stop followed by the destructor, do nothing;
        // closeFd keeps the same rule for descriptors.
        pid = -1;
    }
}

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

FtpServerProcess::FtpServerProcess(FtpServerOptions options) : options_(std::move(options)) {
    // The scratch folder comes first because it holds the command log and, when no directory was
    // given, the served folder too.
    scratch_ = makeScratchFolder();
    if (options_.directory.empty()) {
        options_.directory = scratch_ / "files";
        std::filesystem::create_directory(options_.directory);
    }
    const std::string script = QUILLORA_FTP_SERVER_SCRIPT;
    const std::string commandLog = (scratch_ / "commands.log").string();
    std::string failure = "no address could be bound";

    const auto trySpawn = [&](const std::string& address, std::uint16_t port) {
        int toChild[2];
        int fromChild[2];
        // O_CLOEXEC keeps every pipe end out of the child except the two copies dup2 places on its
        // stdin and stdout, which do not carry the flag.
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
            failure = "cannot make pipes";
            return BindOutcome::failed;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        const std::string portText = std::to_string(port);
        const std::string directory = options_.directory.string();
        std::vector<const char*> argv = {kPython,         script.c_str(),
                                         "--address",     address.c_str(),
                                         "--port",        portText.c_str(),
                                         "--user",        options_.userName.c_str(),
                                         "--password",    options_.password.c_str(),
                                         "--directory",   directory.c_str(),
                                         "--command-log", commandLog.c_str(),
                                         nullptr};
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, kPython, &actions, nullptr,
                                          const_cast<char* const*>(argv.data()), environ);
        // After the spawn the parent drops the child's ends, so a child that exits gives
        // readFirstLine end of file rather than a timeout.
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        if (spawned != 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            failure = std::string("cannot start ") + kPython;
            return BindOutcome::failed;
        }
        pid_ = pid;
        // The parent keeps the write end of the child's stdin open; closing it in stop is what
        // ends the server.
        stdinPipe_ = toChild[1];
        const std::string line = readFirstLine(fromChild[0]);
        ::close(fromChild[0]);

        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "listening" && (words >> address_ >> port_)) {
            return BindOutcome::bound;
        }
        endProcess(pid_);
        closeFd(stdinPipe_);
        failure = "the server said \"" + line + "\" for " + address + " port " + portText;
        // Only this exact line counts as the address being taken; every other failure is reported
        // as failed.
        return line == "bind-failed EADDRINUSE" ? BindOutcome::inUse : BindOutcome::failed;
    };

    if (!bindOnLoopback(options_.address, options_.port, trySpawn)) {
        std::error_code ignored;
        // The destructor does not run when the constructor throws, so the scratch folder is
        // removed here; failure holds the message of the last attempt.
        std::filesystem::remove_all(scratch_, ignored);
        throw std::runtime_error("the FTP server did not start: " + failure);
    }
}

FtpServerProcess::~FtpServerProcess() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
}

std::vector<std::string> FtpServerProcess::commands() const {
    std::vector<std::string> lines;
    // The file is read anew on each call; before the log exists the stream fails and the result is
    // empty.
    std::ifstream log(scratch_ / "commands.log", std::ios::binary);
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
    }
    return lines;
}

void FtpServerProcess::stop() {
    endProcess(pid_);
    closeFd(stdinPipe_);
}

}  // namespace quillora::testing
