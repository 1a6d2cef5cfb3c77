#pragma once
// Child processes for tests that run real programs: polling for a condition, the argument
// and environment arrays exec wants, and a started child that never outlives its test.

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace KV::Test {

// Polls `condition` every `step` until it holds or `limit` has passed, then asks once more.
// The limit only keeps a broken run from hanging.
template <class F>
bool waitFor(F condition, std::chrono::seconds limit, std::chrono::milliseconds step)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(step);
    }
    return condition();
}

// `program` followed by `arguments`, as the null-terminated array exec takes. The array
// points into the strings held here, so it is neither copied nor moved.
class ArgumentVector
{
public:
    ArgumentVector(std::string program, std::vector<std::string> arguments) : m_words(std::move(arguments))
    {
        m_words.insert(m_words.begin(), std::move(program));
        for (std::string& w : m_words)
            m_pointers.push_back(w.data());
        m_pointers.push_back(nullptr);
    }
    ArgumentVector(const ArgumentVector&) = delete;
    ArgumentVector& operator=(const ArgumentVector&) = delete;

    const char* program() const { return m_words.front().c_str(); }
    char* const* data() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_words;
    std::vector<char*> m_pointers;
};

// A child's environment: this process's own, less the entries that start with one of the
// dropped prefixes ("DISPLAY=" and the like), plus what the test adds.
class ChildEnvironment
{
public:
    ChildEnvironment() : ChildEnvironment(std::initializer_list<std::string_view>{}) {}
    explicit ChildEnvironment(std::initializer_list<std::string_view> dropPrefixes)
    {
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            bool dropped = false;
            for (std::string_view prefix : dropPrefixes)
                dropped = dropped || entry.starts_with(prefix);
            if (!dropped)
                m_entries.emplace_back(entry);
        }
    }

    // One "NAME=value" entry.
    void add(std::string entry) { m_entries.push_back(std::move(entry)); }

    // `value` added at the end of the ':'-separated list variable `name` (the variable is
    // moved to the end of the environment), or the variable set to it when there is none.
    void append(std::string_view name, std::string_view value)
    {
        const std::string prefix = std::string(name) + "=";
        std::string entry = prefix;
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->starts_with(prefix)) {
                entry = *it + ":";
                m_entries.erase(it);
                break;
            }
        }
        m_entries.push_back(entry.append(value));
    }

    // The null-terminated array exec takes; valid until this environment next changes.
    char* const* envp()
    {
        m_pointers.clear();
        for (std::string& e : m_entries)
            m_pointers.push_back(e.data());
        m_pointers.push_back(nullptr);
        return m_pointers.data();
    }

private:
    std::vector<std::string> m_entries;
    std::vector<char*> m_pointers;
};

struct SpawnOptions
{
    std::filesystem::path out{}; // standard output into this file; empty: this process's own
    std::filesystem::path err{}; // standard error likewise
    ChildEnvironment environment{};
    uid_t user = uid_t(-1); // another user's process (needs root); its id serves as group id too
};

// A started program. A child still running when the object goes is killed and reaped, so a
// failed assertion leaves no process behind. pid() is 0 when the start failed.
class ChildProcess
{
public:
    ChildProcess(std::string program, std::vector<std::string> arguments, SpawnOptions options = {})
    {
        const ArgumentVector argv(std::move(program), std::move(arguments));
        char* const* envp = options.environment.envp();
        if (options.user == uid_t(-1))
            spawn(argv, envp, options);
        else
            forkAs(argv, envp, options);
    }
    ~ChildProcess()
    {
        if (m_pid > 0 && !m_bReaped) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }

    // The exit status, or -1 for a process that did not exit normally within `limit`
    // (polled every `step`).
    int waitExit(std::chrono::seconds limit, std::chrono::milliseconds step)
    {
        int status = 0;
        if (m_pid <= 0)
            return -1;
        if (!waitFor([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, limit, step))
            return -1;
        return reaped(status);
    }
    // The same, waiting as long as it takes.
    int waitExit()
    {
        int status = 0;
        if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid)
            return -1;
        return reaped(status);
    }

private:
    void spawn(const ArgumentVector& argv, char* const* envp, const SpawnOptions& options)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!options.out.empty())
            posix_spawn_file_actions_addopen(&actions, 1, options.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (!options.err.empty())
            posix_spawn_file_actions_addopen(&actions, 2, options.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::posix_spawn(&m_pid, argv.program(), &actions, nullptr, argv.data(), envp) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }

    // posix_spawn cannot change the user, so this one forks; the child makes only
    // async-signal-safe calls.
    void forkAs(const ArgumentVector& argv, char* const* envp, const SpawnOptions& options)
    {
        const char* out = options.out.empty() ? nullptr : options.out.c_str();
        const char* err = options.err.empty() ? nullptr : options.err.c_str();
        const uid_t user = options.user;
        m_pid = ::fork();
        if (m_pid == 0) {
            if (!redirect(1, out) || !redirect(2, err) || ::setgid(user) != 0 || ::setuid(user) != 0)
                ::_exit(127);
            ::execve(argv.program(), argv.data(), envp);
            ::_exit(127);
        }
        if (m_pid < 0)
            m_pid = 0;
    }

    static bool redirect(int fd, const char* path)
    {
        if (path == nullptr)
            return true;
        const int opened = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        return opened >= 0 && ::dup2(opened, fd) == fd && ::close(opened) == 0;
    }

    int reaped(int status)
    {
        m_bReaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t m_pid = 0;
    bool m_bReaped = false;
};

} // namespace KV::Test
