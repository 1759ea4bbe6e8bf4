// `quaverly`: the command that menus, file managers and terminals run. When a player is already
// running and the command names only files and folders (paths or file: addresses, or nothing), it hands them over on the
// player's socket and ends, within a millisecond or two: it is a small program of its own, so
// this path pays for loading no toolkit, decoder or sound library. Anything else (no player
// running, options, addresses it does not read) starts the player itself in this process, with
// the same arguments, and the player does what it always does.
//
// What it sends is what a later start of the player sends: "open PATH" lines (the path's bytes
// percent-encoded) and "activate"; the player answers "ok".
#include "app/QV_InstanceName.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <limits.h>
#include <strings.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kAnswerTimeoutMs = 1000;

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool isFolder(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "/a//b/./c/../d/" -> "/a/b/d", as the player cleans the paths it is given.
std::string cleanPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = path.find('/', at);
        const std::string part = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
    std::string clean;
    for (const std::string& part : parts)
        clean += "/" + part;
    return clean.empty() ? "/" : clean;
}

// The folder the player keeps its settings in, as the toolkit finds it.
std::string configFolder()
{
    const std::string xdg = environment("XDG_CONFIG_HOME");
    if (!xdg.empty())
        return xdg;
    const std::string home = environment("HOME");
    return (home.empty() ? std::string("/") : cleanPath(home)) + "/.config";
}

// Where the player's socket is: in the user's runtime folder, else in the temporary folder.
std::string socketPath()
{
    const std::string name = qvInstanceName(::getuid(), configFolder());
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (!runtime.empty() && isFolder(runtime))
        return runtime + "/" + name;
    const std::string temp = environment("TMPDIR");
    return cleanPath(temp.empty() ? "/tmp" : temp) + "/" + name;
}

int hexValue(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The path of a local file: address ("file:///x", "file://localhost/x", "file:/x"), its
// escapes decoded; empty for any other address.
std::string pathOfFileAddress(const std::string& address)
{
    if (address.size() < 6 || ::strncasecmp(address.c_str(), "file:", 5) != 0)
        return {};
    std::string rest = address.substr(5);
    if (rest.rfind("//", 0) == 0) {
        const size_t slash = rest.find('/', 2);
        const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!host.empty() && ::strcasecmp(host.c_str(), "localhost") != 0)
            return {};
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/' || rest.find_first_of("?#") != std::string::npos)
        return {};
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        const int high = rest[i] == '%' && i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(rest[i + 2]) : -1;
        if (low >= 0) {
            path += char(high * 16 + low);
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

// An argument this launcher hands over itself: a path or a local file: address (not an option,
// not another address) to something that exists, made absolute. Empty otherwise.
std::string existingPath(const std::string& argument)
{
    if (argument.empty() || argument[0] == '-')
        return {};
    std::string path = argument;
    if (::strncasecmp(argument.c_str(), "file:", 5) == 0)
        path = pathOfFileAddress(argument);
    else if (argument.find("://") != std::string::npos)
        return {};
    if (path.empty())
        return {};
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            return {};
        path = std::string(cwd) + "/" + path;
    }
    path = cleanPath(path);
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? path : std::string();
}

std::string percentEncoded(const std::string& bytes)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool writeAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// True when a running player took the paths and answered.
bool handOver(const std::vector<std::string>& paths)
{
    const std::string path = socketPath();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool answered = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::string request;
        for (const std::string& p : paths)
            request += "open " + percentEncoded(p) + "\n";
        request += "activate\n";
        if (writeAll(fd, request)) {
            pollfd wait{fd, POLLIN, 0};
            char answer[16];
            answered = ::poll(&wait, 1, kAnswerTimeoutMs) == 1 && ::read(fd, answer, sizeof answer) > 0;
        }
    }
    ::close(fd);
    return answered;
}

// The player beside this program.
std::string playerPath()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "quaverly-player";
    std::string path(self, size_t(n));
    return path.substr(0, path.rfind('/') + 1) + "quaverly-player";
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> paths;
    bool onlyPaths = true;
    for (int i = 1; i < argc && onlyPaths; ++i) {
        const std::string path = existingPath(argv[i]);
        onlyPaths = !path.empty();
        paths.push_back(path);
    }
    if (onlyPaths && handOver(paths))
        return 0;
    const std::string player = playerPath();
    ::execv(player.c_str(), argv);
    std::fprintf(stderr, "quaverly: cannot start %s: %s\n", player.c_str(), std::strerror(errno));
    return 127;
}
