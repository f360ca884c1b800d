#pragma once
// Runs `zarvello --headless --drive` as a real process and talks to it line by line.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace test {

inline std::string zarvelloBinary() {
    const char* dir = std::getenv("ZV_BUILD_DIR");
    return std::string(dir ? dir : ".") + "/app/zarvello";
}

struct ProcessOptions {
    std::string stderrPath{};    // where the program's stderr goes (inherited when empty)
    bool asUnprivileged = false; // run as "nobody" when the test runs as root, so permissions hold
};

class DriverProcess {
  public:
    explicit DriverProcess(std::vector<std::string> args, ProcessOptions options = {}) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            std::abort();
        m_pid = fork();
        if (m_pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[1]);
            close(fromChild[0]);
            if (!options.stderrPath.empty()) {
                FILE* err = std::fopen(options.stderrPath.c_str(), "w");
                if (err)
                    dup2(fileno(err), 2);
            }
            if (options.asUnprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(126);
            std::vector<char*> argv;
            std::string binary = zarvelloBinary();
            argv.push_back(binary.data());
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        m_in = fdopen(toChild[1], "w");
        m_out = fdopen(fromChild[0], "r");
    }
    ~DriverProcess() {
        if (m_in)
            std::fclose(m_in);
        if (m_pid > 0) {
            int status = 0;
            for (int i = 0; i < 200 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
                usleep(20000);
            if (waitpid(m_pid, &status, WNOHANG) == 0) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
        }
        if (m_out)
            std::fclose(m_out);
    }

    // Sends one raw line and returns the answer line ("" when the process ended).
    std::string raw(const std::string& line) {
        std::fputs((line + "\n").c_str(), m_in);
        std::fflush(m_in);
        std::string answer;
        int c;
        while ((c = std::fgetc(m_out)) != EOF && c != '\n')
            answer += static_cast<char>(c);
        return answer;
    }
    nlohmann::json send(const nlohmann::json& request) {
        std::string answer = raw(request.dump());
        auto parsed = nlohmann::json::parse(answer, nullptr, false);
        return parsed.is_discarded() ? nlohmann::json{{"ok", false}, {"error", "no answer: " + answer}}
                                     : parsed;
    }
    pid_t pid() const { return m_pid; }
    // For a test that reaped the process itself.
    void forget() { m_pid = -1; }
    // Closes stdin and waits for the exit code.
    int finish() {
        std::fclose(m_in);
        m_in = nullptr;
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        if (WIFSIGNALED(status))
            std::fprintf(stderr, "the game was ended by signal %d\n", WTERMSIG(status));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t m_pid = -1;
    FILE* m_in = nullptr;
    FILE* m_out = nullptr;
};

} // namespace test
