// What one request of the Messages API client costs against a loopback server that answers at
// once, next to the same exchange made by the curl command-line tool. Prints figures only.
//
//   bench_anthropic_service [requests]      (default 500 requests per row)
//
// Rows:
//   bare socket   connect, send the request, read the answer to the end: the floor that the
//                 server and the kernel cost, whatever the client.
//   client        AnthropicService::rewrite: settings read, trace lines (to /dev/null), JSON
//                 body, libcurl exchange, JSON answer parsed.
//   curl (spawn)  curl -sS -X POST ... spawned per request, timed from spawn to exit: what a
//                 script calling curl pays.
//   curl (own)    the same curl runs, their own %{time_total}: the exchange without process start.
#include "platform/sim/SimLoginItem.h"
#include "service/AnthropicService.h"
#include "service/AppSettings.h"
#include "support/Log.h"
#include "tests/common/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

struct Stats {
    double median = 0;
    double p99 = 0;
};

Stats statsOf(std::vector<double> samples) {
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        const auto i =
            static_cast<size_t>(std::lround(q * static_cast<double>(samples.size() - 1)));
        return samples[std::min(i, samples.size() - 1)];
    };
    return {at(0.5), at(0.99)};
}

// One HTTP exchange over a plain socket, the least any client can do.
bool bareExchange(quint16 port, const QByteArray& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) ==
                  request.size();
    char buffer[16 * 1024];
    qsizetype received = 0;
    while (ok) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        received += n;
    }
    ::close(fd);
    return ok && received > 0;
}

// Runs curl once; returns false if it could not run or failed. `ownSeconds` is its time_total.
bool runCurl(const std::vector<std::string>& args, double& ownSeconds) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return false;
    }
    QByteArray output;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    bool parsed = false;
    ownSeconds = output.trimmed().toDouble(&parsed);
    return parsed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int requests = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;
    constexpr int warmup = 20;

    QTemporaryDir dir;
    const QString answerText = QStringLiteral("Their going to the park tomorrow.");
    testutil::LoopbackHttpServer server;
    server.setHandler([&](const testutil::HttpRequest&) {
        return testutil::HttpResponse::messagesAnswer(answerText);
    });

    platform::sim::SimLoginItem loginItem;
    AppSettings settings(std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.conf")),
                                                     QSettings::IniFormat),
                         loginItem);
    settings.setApiKey(QStringLiteral("sk-ant-bench-0123456789abcdef"));
    const AnthropicService client(QUrl(server.url()), settings);
    const QString text = QStringLiteral("There going too the park tomorow.");

    // The trace lines cost a write each, as in the application; they go to /dev/null here.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    support::setLogOutput(devNull);

    std::vector<double> clientSamples;
    clientSamples.reserve(requests);
    for (int i = 0; i < warmup + requests; ++i) {
        const auto start = Clock::now();
        const QString answer = client.rewrite(text, AppSettings::defaultSystemPrompt);
        const auto end = Clock::now();
        if (answer != answerText) {
            std::fprintf(stderr, "unexpected answer\n");
            return 1;
        }
        if (i >= warmup)
            clientSamples.push_back(micros(end - start));
    }
    support::setLogOutput(STDOUT_FILENO);

    // The same request the client sends, byte for byte in its body.
    const QByteArray body = server.requests().back().body;
    const QString bodyPath = dir.filePath(QStringLiteral("body.json"));
    {
        QFile file(bodyPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
            return 1;
    }
    const QByteArray bareRequest = "POST /v1/messages HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Content-Type: application/json\r\nx-api-key: sk-ant-bench\r\n"
                                   "anthropic-version: 2023-06-01\r\nContent-Length: " +
                                   QByteArray::number(body.size()) + "\r\n\r\n" + body;
    std::vector<double> bareSamples;
    bareSamples.reserve(requests);
    for (int i = 0; i < warmup + requests; ++i) {
        const auto start = Clock::now();
        if (!bareExchange(server.port(), bareRequest))
            return 1;
        if (i >= warmup)
            bareSamples.push_back(micros(Clock::now() - start));
    }

    const std::vector<std::string> curlArgs = {"curl",
                                               "-sS",
                                               "-o",
                                               "/dev/null",
                                               "-w",
                                               "%{time_total}",
                                               "-X",
                                               "POST",
                                               "-H",
                                               "Content-Type: application/json",
                                               "-H",
                                               "x-api-key: sk-ant-bench-0123456789abcdef",
                                               "-H",
                                               "anthropic-version: 2023-06-01",
                                               "--data-binary",
                                               QString(u'@' + bodyPath).toStdString(),
                                               server.url().toStdString()};
    std::vector<double> curlSpawnSamples;
    std::vector<double> curlOwnSamples;
    curlSpawnSamples.reserve(requests);
    curlOwnSamples.reserve(requests);
    for (int i = 0; i < warmup + requests; ++i) {
        double own = 0;
        const auto start = Clock::now();
        if (!runCurl(curlArgs, own)) {
            std::fprintf(stderr, "curl failed or is not installed\n");
            return 1;
        }
        const auto end = Clock::now();
        if (i >= warmup) {
            curlSpawnSamples.push_back(micros(end - start));
            curlOwnSamples.push_back(own * 1e6);
        }
    }

    const Stats bare = statsOf(bareSamples);
    const Stats client_ = statsOf(clientSamples);
    const Stats curlSpawn = statsOf(curlSpawnSamples);
    const Stats curlOwn = statsOf(curlOwnSamples);
    std::printf("Messages API exchange against a loopback server that answers at once\n");
    std::printf("%d requests per row after %d warm-up requests; one new connection each.\n\n",
                requests, warmup);
    std::printf("%-44s %12s %12s\n", "", "median (us)", "p99 (us)");
    const auto row = [](const char* name, Stats s) {
        std::printf("%-44s %12.0f %12.0f\n", name, s.median, s.p99);
    };
    row("bare socket exchange (floor)", bare);
    row("AnthropicService::rewrite", client_);
    row("curl CLI, spawn to exit", curlSpawn);
    row("curl CLI, its own %{time_total}", curlOwn);
    std::printf("\nclient overhead above the floor (median):     %8.0f us\n",
                client_.median - bare.median);
    std::printf("curl CLI (own time) above the floor (median): %8.0f us\n",
                curlOwn.median - bare.median);
    std::printf("client / curl CLI spawn to exit (median):     %8.2f\n",
                client_.median / curlSpawn.median);
    std::printf("client / curl CLI own time (median):          %8.2f\n",
                client_.median / curlOwn.median);
    ::close(devNull);
    return 0;
}
