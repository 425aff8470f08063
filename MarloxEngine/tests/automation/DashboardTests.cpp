#include "automation/Dashboard.h"

#include <gtest/gtest.h>

#include "FakeHttpServer.h"
#include "RunTool.h"
#include "TempDir.h"
#include "automation/HTTPAPIMapper.h"

namespace marlox {
namespace {

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(DashboardPageTests, LanguageDirectionAndWords) {
    const auto en = Dashboard::page(ReportLanguage::english());
    EXPECT_TRUE(en.starts_with("<!doctype html>\n<html lang=\"en\" dir=\"ltr\">"));
    EXPECT_TRUE(contains(en, "<title>Marlox Vudoduz: Live Transfers</title>"));
    EXPECT_FALSE(contains(en, "letter-spacing:0 !important"));
    EXPECT_TRUE(contains(en, R"(polling <span class="num">/status</span> every second</div>)"));
    EXPECT_TRUE(contains(en, R"("reconnecting":"reconnecting…")"));
    EXPECT_FALSE(contains(en.substr(0, en.find("<script>")), "\uE001")) << "page words carry no placeholder";
    EXPECT_EQ(en.find("<script"), en.rfind("<script")) << "one script, nothing loaded from elsewhere";
    EXPECT_FALSE(contains(en, "src=")) << "nothing loaded from elsewhere";

    EXPECT_TRUE(contains(Dashboard::page(ReportLanguage(Language::pt)), "lang=\"pt-PT\""));
    const auto he = Dashboard::page(ReportLanguage(Language::he));
    EXPECT_TRUE(contains(he, "dir=\"rtl\""));
    EXPECT_FALSE(contains(he, "letter-spacing:0 !important"));
    const auto ar = Dashboard::page(ReportLanguage(Language::ar));
    EXPECT_TRUE(contains(ar, "dir=\"rtl\""));
    EXPECT_TRUE(contains(ar, "  *:not(.brand h1){letter-spacing:0 !important}\n</style>"));
    EXPECT_EQ(Dashboard::words(ReportLanguage::english()).script.find("</"), std::string::npos);
}

TEST(DashboardPageTests, ServedWithHeadersThatKeepItToItself) {
    using HTTPAPIMapper::AnswerBody;
    const auto page = HTTPAPIMapper::answerHeaders(AnswerBody::page);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Content-Type", "text/html; charset=utf-8"},
        {"X-Frame-Options", "DENY"}};
    EXPECT_EQ(page, expected);
    EXPECT_EQ(HTTPAPIMapper::answerHeaders(AnswerBody::json).back().second, "application/json; charset=utf-8");
    EXPECT_EQ(HTTPAPIMapper::answerHeaders(AnswerBody::none).size(), 3u);
}

// The real page in headless Chromium against a loopback server that answers /status with
// fixtures; what the script drew is read back from the DOM.
class DashboardBrowserTests : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"chromium", "chromium-browser", "google-chrome"})
            if (auto found = test::findTool(name)) {
                browser_ = found->string();
                break;
            }
        if (browser_.empty()) GTEST_SKIP() << "headless Chromium is not installed (Debian package chromium)";
    }

    // The DOM after a few seconds of polling (in the browser's virtual time).
    std::string dom(test::FakeHttpServer& server, const std::string& query) {
        test::TempDir profile;
        const auto run = test::runTool({browser_, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                                        "--no-first-run", "--disable-background-networking",
                                        "--disable-component-update", "--disable-sync",
                                        "--user-data-dir=" + profile.path().string(), "--virtual-time-budget=4500",
                                        "--dump-dom", server.endpoint() + "/dashboard" + query},
                                       profile.path());
        return run.output;
    }

    static test::FakeHttpServer::Handler serving(std::function<test::FakeResponse()> status) {
        return [status](const test::FakeRequest& request) {
            if (request.path() == "/dashboard")
                return test::FakeResponse{200, HTTPAPIMapper::answerHeaders(HTTPAPIMapper::AnswerBody::page),
                                          Dashboard::page(ReportLanguage::english())};
            if (request.path() == "/status") {
                auto answer = status();
                for (auto& header : HTTPAPIMapper::answerHeaders(HTTPAPIMapper::AnswerBody::json))
                    answer.headers.push_back(std::move(header));
                return answer;
            }
            return test::FakeResponse{404, {}, "{}"};
        };
    }

    std::string browser_;
};

const char* kStatus = R"({"ok":true,"version":"9.7.1",
 "aggregate":{"active":1,"percent":25,"speed":125000000,"etaSeconds":245,"copiedBytes":500000000,"totalBytes":2000000000},
 "transfers":[
  {"id":"T1","state":"running","phase":"verify","source":"A001","destination":"RAID","destFolder":"A001_day1",
   "destPath":"/media/dit/RAID/A001_day1","percent":25,"verifiedPercent":10,"speed":125000000,"etaSeconds":245,
   "filesCopied":3,"filesTotal":9,"copiedBytes":500000000,"totalBytes":2000000000,"cascadeVia":null,"error":null},
  {"id":"T2","state":"failed","phase":"copy","source":"<b>B002</b>","destination":"bucket/day1","destFolder":"bucket/day1",
   "destPath":"","percent":12.5,"verifiedPercent":5,"speed":0,"etaSeconds":9,"filesCopied":1,"filesTotal":4,
   "copiedBytes":10,"totalBytes":80,"cascadeVia":"RAID","error":"drive <i>gone</i>"},
  {"id":"T3","state":"paused","phase":"copy","source":"C003","destination":"RAID","destFolder":"","percent":0}],
 "volumes":[{"name":"A001","kind":"sdcard","totalBytes":64000000000,"freeBytes":1000000000,"role":"source"},
            {"name":"Bucket","kind":"cloud","totalBytes":0,"freeBytes":0,"role":null},
            {"name":"Odd","kind":"tape","totalBytes":0,"freeBytes":0}],
 "queue":{"total":3,"queued":0,"done":0,"failed":1}})";

TEST_F(DashboardBrowserTests, DrawsCardsTilesVolumesAndQueue) {
    test::FakeHttpServer server(serving([] {
        return test::FakeResponse{200, {{"Content-Type", "application/json; charset=utf-8"}}, kStatus};
    }));
    const std::string d = dom(server, "?token=t%2B1");
    ASSERT_FALSE(d.empty());
    EXPECT_TRUE(contains(d, R"(class="conn live")"));
    EXPECT_TRUE(contains(d, R"(<span id="connText">live</span>)"));
    EXPECT_TRUE(contains(d, R"(<span class="ver" id="ver">v9.7.1</span>)"));
    EXPECT_TRUE(contains(d, R"(id="agg-active">1 <small>active</small>)"));
    EXPECT_TRUE(contains(d, R"(id="agg-pct">25.0%)"));
    EXPECT_TRUE(contains(d, R"(id="agg-speed">125.0 MB/s)"));
    EXPECT_TRUE(contains(d, R"(id="agg-eta">4m 05s)"));
    EXPECT_TRUE(contains(d, R"(id="agg-bytes">500.0 MB <small>of 2.0 GB</small>)"));
    EXPECT_TRUE(contains(d, R"(id="tcount">(3)</span>)"));
    // Cards in answer order, with their state, phase and metrics.
    EXPECT_LT(d.find("A001_day1"), d.find("B002"));
    EXPECT_TRUE(contains(d, R"(<div class="card st-running">)"));
    EXPECT_TRUE(contains(d, R"(<span class="dst" title="/media/dit/RAID/A001_day1">RAID / A001_day1</span>)"));
    EXPECT_TRUE(contains(d, R"(<span class="pill phase-verify">Verify</span>)"));
    EXPECT_TRUE(contains(d, R"(<span class="badge st-running">running</span>)"));
    EXPECT_TRUE(contains(d, R"(<div class="fill" style="width: 25%;"></div><div class="vfill" style="width: 10%;">)"));
    EXPECT_TRUE(contains(d, R"(<span class="val f-files">3 / 9</span>)"));
    // A failed card: no phase pill, no verify fill, no ETA; markup from the answer stays text.
    EXPECT_TRUE(contains(d, R"(<span class="src">&lt;b&gt;B002&lt;/b&gt;</span>)"));
    EXPECT_TRUE(contains(d, R"(<span class="dst" title="bucket/day1">bucket/day1</span>)"));
    EXPECT_TRUE(contains(d, R"(<div class="vfill" style="width: 0%;"></div>)"));
    EXPECT_TRUE(contains(d, R"(<span class="val f-pct">12.5%</span>)"));
    EXPECT_TRUE(contains(d, R"(<div class="via" style="display: block;">via RAID</div>)"));
    EXPECT_TRUE(contains(d, R"(<div class="err" style="display: block;">drive &lt;i&gt;gone&lt;/i&gt;</div>)"));
    EXPECT_TRUE(contains(d, R"(<span class="badge st-paused">paused</span>)")) << "an unknown state shows as it came";
    // Volumes and queue.
    EXPECT_TRUE(contains(d, R"(<div class="g">1.0 GB free of 64.0 GB</div></div><span class="role source">source</span>)"));
    EXPECT_TRUE(contains(d, R"(<div class="n">Bucket</div><div class="g">cloud bucket</div>)"));
    EXPECT_TRUE(contains(d, "<div class=\"vic\">\U0001F4BE</div><div class=\"nm\"><div class=\"n\">Odd</div><div class=\"g\">—</div>"));
    EXPECT_TRUE(contains(d, R"(id="q-total">3</div>)"));
    EXPECT_TRUE(contains(d, R"(id="q-failed">1</div>)"));
    EXPECT_TRUE(contains(d, R"(<div id="empty" style="display: none;">)"));

    const auto requests = server.requests();
    bool polled = false;
    for (const auto& r : requests)
        if (r.path() == "/status") {
            polled = true;
            EXPECT_EQ(r.query(), "token=t%2B1");
        }
    EXPECT_TRUE(polled);
    if (HasFailure()) std::cerr << d;
}

TEST_F(DashboardBrowserTests, ConnectionStates) {
    {
        test::FakeHttpServer server(serving([] { return test::FakeResponse{200, {}, "{}"}; }));
        const std::string d = dom(server, "");
        EXPECT_TRUE(contains(d, R"(class="conn dead")"));
        EXPECT_TRUE(contains(d, R"(<div id="banner" class="err">No token in the URL.)"));
        for (const auto& r : server.requests()) EXPECT_NE(r.path(), "/status") << "no token, no request";
    }
    {
        test::FakeHttpServer server(serving([] {
            return test::FakeResponse{401, {{"WWW-Authenticate", "Bearer"}},
                                      R"({"ok":false,"error":"unauthorized: missing or invalid bearer token"})"};
        }));
        const std::string d = dom(server, "?token=wrong");
        EXPECT_TRUE(contains(d, R"(<span id="connText">unauthorized</span>)"));
        EXPECT_TRUE(contains(d, R"(<div id="banner" class="err">Token rejected (401).)"));
    }
    {
        test::FakeHttpServer server(serving([] { return test::FakeResponse{500, {}, "oops"}; }));
        const std::string d = dom(server, "?token=t");
        EXPECT_TRUE(contains(d, R"(<span id="connText">disconnected</span>)"));
        EXPECT_TRUE(contains(d, R"(<div id="banner" class="err">Lost the connection to Marlox Vudoduz.)"));
        EXPECT_TRUE(contains(d, R"(<div id="empty">)")) << "nothing drawn from failed polls";
    }
}

}  // namespace
}  // namespace marlox
