#include <atomic>

#include "tests/platform/linux/https/HTTPSTest.h"
#include "tests/platform/linux/https/InterposedCalls.h"

namespace kx {
namespace {

using ::testing::Each;
using ::testing::IsEmpty;
using ::testing::Not;

/// Sessions and tasks, and what they promise to their users.
class CurlURLSessionTest : public HTTPSTest {};

TEST_F(CurlURLSessionTest, TakesURLsThatCanBeSentTo) {
  for (const char *text : {"https://svc/api_v0_0_0/do_login", "https://svc/", "https://svc", "https://svc//x",
                           "https://svc:8443/x", "https://svc:65535/", "https://127.0.0.1/x",
                           "https://[::1]:8443/x", "https://[fe80::1%25eth0]/", "https://a-b.example_c.test/",
                           "https://svc/%20?a=b&c=%22#d", "https://xn--bcher-kva.example/"}) {
    const auto url = service().URLWithString(text);
    ASSERT_TRUE(url) << text;
    EXPECT_EQ(url->absoluteString, text);
  }
  EXPECT_TRUE(service().URLWithString("https://svc/" + std::string(8000, 'a')));
}

TEST_F(CurlURLSessionTest, RefusesTextsThatAreNoURLsToSendTo) {
  using namespace std::string_literals;
  for (const auto &text : {""s,
                           "svc"s,
                           "//svc/x"s,
                           "https"s,
                           "https:"s,
                           "https:svc"s,
                           "https:/svc/x"s,
                           "https://"s,
                           "https:///x"s,
                           "https://///x"s,
                           "https://:443/x"s,
                           "https://?x"s,
                           "https://#x"s,
                           "http://svc/x"s,
                           "ftp://svc/x"s,
                           "file:///x"s,
                           " https://svc/x"s,
                           "https://svc/x "s,
                           "https://svc/a b"s,
                           "https://s vc/"s,
                           "https://svc/\n"s,
                           "https://svc/\r\nX: y"s,
                           "https://svc\0/x"s,
                           "https://svc/\0"s,
                           "https://svc/\x7f"s,
                           "https://svc/\t"s,
                           "https://b\xc3\xbc"
                           "cher.example/"s,
                           "https://svc/\xff"s,
                           "https://svc:x/"s,
                           "https://svc:65536/"s,
                           "https://svc:-1/"s,
                           "https://svc:0/"s,
                           "https://[::1/"s,
                           "https://[svc]/"s,
                           "https://[:]/"s,
                           "https://[svc%25eth0]/"s,
                           "https://[:%25lo]/"s,
                           "https://[fe80::1%25]/"s,
                           "https://[fe80::1%25a|b]/"s,
                           "https://[fe80::1%25abcdefghijklmnop]/"s,
                           "https://%3a%3a1/"s,
                           "https://user@svc/"s,
                           "https://user:pass@svc/"s,
                           "https://a%0d%0ab/"s,
                           "https://a%20b/"s,
                           "https://a%00b/"s,
                           "https://svc/" + std::string(8200, 'a')}) {
    EXPECT_FALSE(service().URLWithString(text)) << text;
  }
}

TEST_F(CurlURLSessionTest, CallsTheHandlerOnceOnTheTransportsThread) {
  const auto outcome = post(server.url());
  EXPECT_EQ(outcome.status(), 200);
  EXPECT_EQ(outcome.threadName, "kx-transport");
  const auto failed = post("https://nowhere.invalid/");
  EXPECT_TRUE(failed.error);
  EXPECT_EQ(failed.threadName, "kx-transport");
  EXPECT_EQ(outcomes().size(), 2u);
}

TEST_F(CurlURLSessionTest, NeverInitialisesCurlOnAThreadOfTheHosts) {
  EXPECT_TRUE(service().URLWithString(server.url()));
  const auto first = task(request(server.url()));
  EXPECT_THAT(InterposedCalls::curlThreads(), IsEmpty());
  first->resume();
  waitForOutcomes(1);
  EXPECT_THAT(InterposedCalls::curlThreads(), Not(IsEmpty()));
  EXPECT_THAT(InterposedCalls::curlThreads(), Each("kx-transport"));
}

TEST_F(CurlURLSessionTest, StartsATaskOnce) {
  const auto twice = task(request(server.url()));
  twice->resume();
  twice->resume();
  waitForOutcomes(1);
  twice->resume();
  post(server.url());
  EXPECT_EQ(outcomes().size(), 2u);
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(CurlURLSessionTest, DoesNothingForTasksThatAreNotStarted) {
  const auto handler = std::make_shared<int>();
  auto never = service().sessionWithDefaultConfiguration()->uploadTaskWithRequest(
      request(server.url()), Data(), [handler](const auto &, const auto &) { FAIL(); });
  never = nullptr;
  EXPECT_EQ(handler.use_count(), 1);
  const auto kept = task(request(server.url()));
  EXPECT_EQ(threadsNamed("kx-transport"), 0);
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(CurlURLSessionTest, MakesNoMoreTasksOnceItIsToldToFinish) {
  const auto session = service().sessionWithDefaultConfiguration();
  const auto started = taskOf(*session, request(server.url()));
  const auto startedLater = taskOf(*session, request(server.url()));
  started->resume();
  session->finishTasksAndInvalidate();
  EXPECT_EQ(taskOf(*session, request(server.url())), nullptr);
  startedLater->resume();
  for (const auto &outcome : waitForOutcomes(2)) EXPECT_EQ(outcome.status(), 200);
  EXPECT_NE(taskOf(*service().sessionWithDefaultConfiguration(), request(server.url())), nullptr);
}

TEST_F(CurlURLSessionTest, KeepsStartedTasksAndTheirHandlersAliveUntilTheyHaveRun) {
  server.setScript([](TestConnection &connection) {
    connection.handshake();
    connection.readRequest();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    connection.answer(200);
  });
  const auto handler = std::make_shared<int>();
  std::atomic<bool> called{false};
  std::weak_ptr<URLSessionUploadTask> task;
  {
    CurlURLSessionService shortLived(dispatch, settings);
    const auto started = shortLived.sessionWithDefaultConfiguration()->uploadTaskWithRequest(
        request(server.url()), Data(), [handler, &task, &called](const auto &response, const auto &) {
          EXPECT_NE(response, nullptr);
          EXPECT_FALSE(task.expired());
          called = true;
        });
    task = started;
    started->resume();
  }
  EXPECT_FALSE(task.expired());
  EXPECT_TRUE(eventually([&] { return called.load(); }));
  EXPECT_TRUE(eventually([&] { return task.expired() && handler.use_count() == 1; }));
}

TEST_F(CurlURLSessionTest, LetsGoOfTheHandlerOnTheQueueThatCalledIt) {
  struct Witness {
    std::atomic<std::thread::id> &thread;
    ~Witness() { thread = std::this_thread::get_id(); }
  };
  std::atomic<std::thread::id> thread{};
  std::atomic<std::thread::id> caller{};
  for (const std::string &url : {server.url(), std::string("https://nowhere.invalid/")}) {
    thread = std::thread::id();
    auto witness = std::make_shared<Witness>(Witness{thread});
    thread = std::thread::id();
    auto task = service().sessionWithDefaultConfiguration()->uploadTaskWithRequest(
        request(url), Data(), [&caller, witness = std::move(witness)](const auto &, const auto &) {
          caller = std::this_thread::get_id();
        });
    task->resume();
    task = nullptr;
    ASSERT_TRUE(eventually([&] { return thread.load() != std::thread::id(); }));
    EXPECT_EQ(thread.load(), caller.load());
  }
}

}  // namespace
}  // namespace kx
