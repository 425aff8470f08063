#pragma once
// A real S3-compatible server on a free loopback port for the length of a test: moto_server
// (Python moto) when present, else s3rver (npm); MARLOX_TEST_S3_SERVER ("moto_server" or
// "s3rver") asks for one of them. Started without a shell, waited for until it answers HTTP, and
// stopped by the destructor (its process id only). `available()` is false, with `why()` saying
// so, when none can be started; tests then skip.
//
// moto accepts any access key; s3rver knows only its own, so requests to it are signed with that.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RunTool.h"
#include "S3FSTestSupport.h"
#include "TempDir.h"
#include "destinations/s3/S3FS.h"

namespace marlox::test {

class S3TestServer {
public:
    S3TestServer() {
        const int port = freePort();
        if (port <= 0) {
            why_ = "no free loopback port";
            return;
        }
        const std::string portText = std::to_string(port);
        const char* asked = std::getenv("MARLOX_TEST_S3_SERVER");
        const std::string wanted = asked ? asked : "";
        const auto moto = wanted.empty() || wanted == "moto_server" ? findTool("moto_server") : std::nullopt;
        const auto s3rver = wanted.empty() || wanted == "s3rver" ? findTool("s3rver") : std::nullopt;
        if (moto) {
            start({moto->string(), "-H", "127.0.0.1", "-p", portText});
        } else if (s3rver) {
            start({s3rver->string(), "--address", "127.0.0.1", "--port", portText, "--directory",
                   (folder_ / "store").string(), "--silent"});
            accessKey_ = secret_ = "S3RVER";
            honoursConditionalWrites_ = false;
            managesUploads_ = false;
        } else {
            why_ = wanted.empty() ? "neither moto_server nor s3rver is installed" : wanted + " is not installed";
            return;
        }
        if (pid_ <= 0) {
            why_ = "the S3 server could not be started";
            return;
        }
        // Startup of a Python or Node server takes a few seconds; give up after a minute.
        for (int attempt = 0; attempt < 600; ++attempt) {
            if (answers(port)) {
                port_ = port;
                return;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                why_ = "the S3 server exited at startup: " + readFile(folder_ / "server.log");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        why_ = "the S3 server did not answer on 127.0.0.1:" + portText;
    }

    ~S3TestServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int attempt = 0; attempt < 100; ++attempt) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    S3TestServer(const S3TestServer&) = delete;
    S3TestServer& operator=(const S3TestServer&) = delete;

    bool available() const { return port_ > 0; }
    // The key pair requests to this server are signed with.
    const std::string& accessKey() const { return accessKey_; }
    const std::string& secret() const { return secret_; }
    // Whether a conditional write (If-None-Match: *) onto an existing key is refused. s3rver
    // ignores the header and answers 200, so nothing can tell the write was unconditional.
    bool honoursConditionalWrites() const { return honoursConditionalWrites_; }
    // Whether open multipart uploads can be listed and aborted (s3rver answers 501 and 405).
    bool managesUploads() const { return managesUploads_; }
    const std::string& why() const { return why_; }
    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    static int freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = -1;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }

    // Whether an HTTP answer comes back on the port.
    static bool answers(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        bool ok = false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const std::string probe = "HEAD / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
            char reply[5] = {};
            timeval limit{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            ok = ::send(fd, probe.data(), probe.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(probe.size()) &&
                 ::recv(fd, reply, 5, MSG_WAITALL) == 5 && std::string_view(reply, 5) == "HTTP/";
        }
        ::close(fd);
        return ok;
    }

    void start(const std::vector<std::string>& args) {
        const std::string log = (folder_ / "server.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, args.at(0).c_str(), &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
        posix_spawn_file_actions_destroy(&actions);
    }

    TempDir folder_;
    std::string accessKey_ = testAccessKey;
    std::string secret_ = testSecret;
    bool honoursConditionalWrites_ = true;
    bool managesUploads_ = true;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string why_;
};

// A test suite against the local S3 server: one server for the whole suite (starting one takes
// seconds) and a fresh bucket for each test.
class S3BucketSuite : public testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new S3TestServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // Skips the test when no server could be started; otherwise creates bucket "<stem>-<n>".
    // Callers return when IsSkipped() or HasFatalFailure() afterwards.
    void makeBucket(const std::string& stem) {
        if (!server_->available()) GTEST_SKIP() << "no S3 server for the bucket tests: " << server_->why();
        bucket_ = stem + "-" + std::to_string(++buckets_);
        // Creating the bucket is a signed PUT of the bucket itself.
        const auto admin = bucketFS("");
        const S3Response made = admin->perform(admin->signedRequest("PUT", "", {}, std::string_view(), {}));
        ASSERT_EQ(made.status, 200) << made.body;
    }

    S3Config bucketConfig(std::string prefix) const {
        return S3Config("id", "Local", "us-east-1", bucket_, std::move(prefix), server_->accessKey(),
                        server_->endpoint());
    }
    std::shared_ptr<S3FS> bucketFS(std::string prefix, std::int64_t threshold = S3FS::standardMultipartThreshold,
                                   std::int64_t partSize = S3FS::standardPartSize) const {
        return std::make_shared<S3FS>(bucketConfig(std::move(prefix)), server_->secret(), S3Session::shared(),
                                      threshold, partSize, nullptr);
    }

    static inline S3TestServer* server_ = nullptr;
    static inline int buckets_ = 0;
    std::string bucket_;
};

}  // namespace marlox::test
