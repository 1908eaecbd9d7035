/*
 * Feeds hand-built replies to validate_release_reply and checks whether each one is refused,
 * accepted as no update, or accepted as an offer; version parsing and ordering are tested on their
 * own at the end. A default ReplyFields is a valid offer of 1.2.0 to a program running 0.1.1 on
 * 64-bit Linux. Table rows change a few of its fields, json() turns it into a body with kOrigin as
 * download origin, validate() adds the fixed product and endpoints, and verdict_of() reduces the
 * result to a value the tables can compare.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/release_replies.hpp"
#include "updater/release/records.hpp"
#include "updater/release/semver.hpp"

namespace dizirev::updater {
namespace {

using testing::default_download;
using testing::DownloadFields;
using testing::kDigest;
using testing::quoted;
using testing::ReplyFields;

const ReleaseEndpoints kEndpoints{"https://u.example", "https://d.example"};
// Has to equal the second address in kEndpoints. With another origin the default reply would point
// at a foreign download host, which the table expects to be refused.
const std::string kOrigin = "https://d.example";

// None is a sound reply that offers nothing, Failed a reply that was refused. Keeping them apart
// stops a contradictory reply from passing as "no update".
enum class Verdict { Failed, None, Offered };

Verdict verdict_of(const ReleaseCheckResult& r) {
    if (const auto* failed = std::get_if<CheckFailed>(&r)) {
        // Every refusal must carry this one text, so each Failed row checks the message too. It is
        // EXPECT because gtest's fatal ASSERT macros need a function that returns void.
        EXPECT_EQ(failed->message, kInconsistentReleaseText);
        return Verdict::Failed;
    }
    // Whatever is neither a failure nor NoUpdate counts as an offer, so a new alternative in the
    // result type would need its own branch here.
    return std::holds_alternative<NoUpdate>(r) ? Verdict::None : Verdict::Offered;
}

// The reply repeats the running version in its `current` field, so a row that changes `running`
// must change `current` to match. The trailing blank row changes only `current` and is refused.
ReleaseCheckResult validate(const std::string& body, const std::string& running = "0.1.1",
                            ReleasePlatform platform = ReleasePlatform::LinuxX64) {
    return validate_release_reply("dizirev", running, platform, body, kEndpoints);
}

// The baseline for the tables: they compare verdicts only, while this compares the whole record.
// If it fails, the rows expecting Failed prove little, as they may be refused for some other
// reason.
TEST(ReleaseReply, ValidOfferCarriesTheDownloadRecord) {
    const auto r = validate(ReplyFields{}.json(kOrigin));
    ASSERT_TRUE(std::holds_alternative<UpdateOffered>(r));
    EXPECT_EQ(std::get<UpdateOffered>(r).release, default_download(kOrigin));
}

TEST(ReleaseReply, VerdictTable) {
    struct Case {
        std::string name;
        ReplyFields reply;
        Verdict verdict;
        // Last and with a default, so that a row can leave it out unless it needs another running
        // version.
        std::string running = "0.1.1";
    };
    // Each call starts from a fresh valid reply and returns it by value, so no row sees another
    // row's changes.
    auto with = [](auto change) {
        ReplyFields r;
        change(r);
        return r;
    };
    const std::string same = quoted("0.1.1");
    // The fields hold raw JSON text: strings go through quoted(), while false, null and numbers
    // are written bare. That lets a row send the wrong type, as quoted("true") does for
    // updateAvailable. A download of "-" leaves the key out altogether.
    const std::vector<Case> cases = {
        {"equal, not offered", with([&](ReplyFields& r) {
             r.latest = same;
             r.available = "false";
             r.download = "null";
         }),
         Verdict::None},
        {"equal, updateAvailable true", with([&](ReplyFields& r) {
             // updateAvailable keeps its default of true, which contradicts an equal version even
             // though no download is attached.
             r.latest = same;
             r.download = "null";
         }),
         Verdict::Failed},
        {"older, offered through download only", with([&](ReplyFields& r) {
             // The default download stays and still names 1.2.0, so the flag denies an offer that
             // the record makes.
             r.latest = quoted("0.1.0");
             r.available = "false";
         }),
         Verdict::Failed},
        {"newer, not offered, no download key", with([](ReplyFields& r) {
             // A newer version may be announced without being offered, and in the object form a
             // left-out download key is as good as null.
             r.available = "false";
             r.download = "-";
         }),
         Verdict::None},
        {"newer, available but download null", with([](ReplyFields& r) { r.download = "null"; }),
         Verdict::Failed},
        {"newer, download but not available", with([](ReplyFields& r) { r.available = "false"; }),
         Verdict::Failed},
        {"latest is a pre-release", with([](ReplyFields& r) { r.latest = quoted("1.3.0-beta.1"); }),
         Verdict::Failed},
        {"latest pre-release, not offered", with([](ReplyFields& r) {
             // Nothing is offered here, yet the reply is refused: the rule against a pre-release
             // as latest does not depend on an offer.
             r.latest = quoted("1.3.0-beta.1");
             r.available = "false";
             r.download = "null";
         }),
         Verdict::Failed},
        {"latest with build metadata", with([](ReplyFields& r) {
             // The download version changes along with latest, so the row does not fail merely
             // because the two differ.
             r.latest = quoted("1.2.0+7");
             r.fields.version = quoted("1.2.0+7");
         }),
         Verdict::Failed},
        {"running pre-release reaches the release",
         with([](ReplyFields& r) { r.current = quoted("1.2.0-beta.1"); }), Verdict::Offered,
         "1.2.0-beta.1"},
        {"size 0", with([](ReplyFields& r) { r.fields.size = "0"; }), Verdict::Failed},
        {"size 2^32 + 1", with([](ReplyFields& r) { r.fields.size = "4294967297"; }),
         Verdict::Failed},
        {"size 2^32", with([](ReplyFields& r) { r.fields.size = "4294967296"; }), Verdict::Offered},
        {"size negative", with([](ReplyFields& r) { r.fields.size = "-5"; }), Verdict::Failed},
        {"size fractional", with([](ReplyFields& r) { r.fields.size = "12.5"; }), Verdict::Failed},
        {"size as a string", with([](ReplyFields& r) { r.fields.size = quoted("1234"); }),
         Verdict::Failed},
        {"sha256 with an upper-case letter",
         with([](ReplyFields& r) { r.fields.sha256 = quoted("A" + kDigest.substr(1)); }),
         Verdict::Failed},
        {"sha256 of 63", with([](ReplyFields& r) { r.fields.sha256 = quoted(kDigest.substr(1)); }),
         Verdict::Failed},
        {"sha256 of 65", with([](ReplyFields& r) { r.fields.sha256 = quoted(kDigest + "a"); }),
         Verdict::Failed},
        {"repairs address", with([](ReplyFields& r) {
             // This form of address carries the version and the digest as path segments of their
             // own, and the digest there must be the record's sha256.
             r.fields.url = quoted("https://d.example/repairs/dizirev/1.2.0/" + kDigest +
                                   "/dizirev-1.2.0-linux-x64.AppImage");
         }),
         Verdict::Offered},
        {"repairs address with another digest", with([](ReplyFields& r) {
             // Sixty-four hex digits, so the segment has the right shape and only its disagreement
             // with sha256 is wrong.
             r.fields.url = quoted("https://d.example/repairs/dizirev/1.2.0/" +
                                   std::string(64, 'b') + "/dizirev-1.2.0-linux-x64.AppImage");
         }),
         Verdict::Failed},
        {"foreign download host", with([](ReplyFields& r) {
             // Only the host differs from the address that is accepted elsewhere.
             r.fields.url =
                 quoted("https://evil.example/downloads/dizirev/dizirev-1.2.0-linux-x64.AppImage");
         }),
         Verdict::Failed},
        {"file name with a path", with([](ReplyFields& r) {
             // The address stays good, so the file name alone must cause the refusal.
             r.fields.file_name = quoted("../dizirev-1.2.0-linux-x64.AppImage");
         }),
         Verdict::Failed},
        {"download version differs",
         with([](ReplyFields& r) { r.fields.version = quoted("1.2.1"); }), Verdict::Failed},
        {"other platform row",
         with([](ReplyFields& r) { r.fields.platform = quoted("windows-x64"); }), Verdict::Failed},
        {"other arch", with([](ReplyFields& r) { r.fields.arch = quoted("universal"); }),
         Verdict::Failed},
        {"other kind", with([](ReplyFields& r) { r.fields.kind = quoted("dmg"); }),
         Verdict::Failed},
        {"extra keys anywhere are ignored", with([](ReplyFields& r) {
             // An unknown key may even appear twice with different types. A known key may not: the
             // later rows repeat channel and size and are refused, although size has a
             // harmless-looking value.
             r.extra = R"(,"notes":{"a":[1,{"b":null}]},"notes":3)";
             r.fields.extra = R"(,"notes":"x")";
         }),
         Verdict::Offered},
        {"second channel key", with([](ReplyFields& r) { r.extra = R"(,"channel":"stable")"; }),
         Verdict::Failed},
        {"second size key in download",
         with([](ReplyFields& r) { r.fields.extra = R"(,"size":1234)"; }), Verdict::Failed},
        {"echo with a trailing blank", with([](ReplyFields& r) { r.current = quoted("0.1.1 "); }),
         Verdict::Failed},
        {"foreign product", with([](ReplyFields& r) { r.product = quoted("other"); }),
         Verdict::Failed},
        {"beta channel", with([](ReplyFields& r) { r.channel = quoted("beta"); }), Verdict::Failed},
        {"updateAvailable as a string", with([](ReplyFields& r) { r.available = quoted("true"); }),
         Verdict::Failed},
        {"unparsable latest", with([](ReplyFields& r) { r.latest = quoted("1.2"); }),
         Verdict::Failed},
        {"leading zero in latest", with([](ReplyFields& r) { r.latest = quoted("01.2.0"); }),
         Verdict::Failed},
        {"download missing a key",
         with([](ReplyFields& r) { r.download = R"({"version":"1.2.0"})"; }), Verdict::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verdict_of(validate(c.reply.json(kOrigin), c.running)), c.verdict);
    }
}

TEST(ReleaseReply, MalformedBodiesAndTheArrayForm) {
    const std::string good = ReplyFields{}.json(kOrigin);
    // Blanks around the body are accepted, but nothing else may follow the value, not even a
    // second complete reply. In the array form position replaces the key, so the download slot
    // must be present: null in sixth place gives None, while stopping after five elements gives
    // Failed.
    const std::vector<std::pair<std::string, Verdict>> cases = {
        {"", Verdict::Failed},
        {"  \n" + good + " \t\n", Verdict::Offered},
        {good + "x", Verdict::Failed},
        {good + good, Verdict::Failed},
        {good.substr(0, good.size() - 1), Verdict::Failed},
        {"<html>Moved</html>", Verdict::Failed},
        {"null", Verdict::Failed},
        {R"(["dizirev","0.1.1","1.2.0","stable",true,[)"
         R"("1.2.0","dizirev-1.2.0-linux-x64.AppImage",1234,")" +
             kDigest +
             R"(","https://d.example/downloads/dizirev/dizirev-1.2.0-linux-x64.AppImage",)"
             R"("linux-x64","x86_64","appimage"]])",
         Verdict::Offered},
        {R"(["dizirev","0.1.1","1.2.0","stable",false,null])", Verdict::None},
        {R"(["dizirev","0.1.1","1.2.0","stable",false])", Verdict::Failed},
    };
    for (const auto& [body, verdict] : cases) {
        SCOPED_TRACE(body);
        EXPECT_EQ(verdict_of(validate(body)), verdict);
    }
}

TEST(ReleaseReply, OnlyLinuxAcceptsTheRepairsAddress) {
    // A consistent Windows record is accepted first. After that only the address changes, so the
    // second verdict can come from nothing else.
    ReplyFields windows;
    windows.fields.file_name = quoted("dizirev-1.2.0-windows-x64-setup.exe");
    windows.fields.platform = quoted("windows-x64");
    windows.fields.kind = quoted("nsis");
    windows.fields.url =
        quoted("https://d.example/downloads/dizirev/dizirev-1.2.0-windows-x64-setup.exe");
    EXPECT_EQ(verdict_of(validate(windows.json(kOrigin), "0.1.1", ReleasePlatform::WindowsX64)),
              Verdict::Offered);
    windows.fields.url = quoted("https://d.example/repairs/dizirev/1.2.0/" + kDigest +
                                "/dizirev-1.2.0-windows-x64-setup.exe");
    EXPECT_EQ(verdict_of(validate(windows.json(kOrigin), "0.1.1", ReleasePlatform::WindowsX64)),
              Verdict::Failed);
}

TEST(SemVer, PrecedenceAndBuildTieBreak) {
    struct Case {
        const char* a;
        const char* b;
        int precedence;  // sign of compare_precedence(a, b)
        // Sign of compare_with_build(a, b), which looks at the build part only when precedence is
        // equal.
        int with_build;
    };
    // Numeric parts compare as numbers: beta.2 comes before beta.11, though as text "11" would
    // sort first. For 1.0.0+1 against 1.0.0 the precedence is 0, and the tie-break puts the
    // version with a build part later.
    const Case cases[] = {
        {"1.0.0", "1.0.0", 0, 0},
        {"1.0.0-alpha", "1.0.0", -1, -1},
        {"1.0.0-alpha", "1.0.0-alpha.1", -1, -1},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1, -1},
        {"1.0.0-beta.2", "1.0.0-beta.11", -1, -1},
        {"1.0.0-rc.1", "1.0.0", -1, -1},
        {"2.0.0", "10.0.0", -1, -1},
        {"1.0.0+1", "1.0.0", 0, 1},
        {"1.0.0+build.2", "1.0.0+build.10", 0, -1},
    };
    // An ordering can be compared only with literal 0, so it becomes -1, 0 or 1 to match the
    // table's integers.
    auto sign = [](std::strong_ordering o) { return o < 0 ? -1 : (o > 0 ? 1 : 0); };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const auto a = parse_semver(c.a);
        const auto b = parse_semver(c.b);
        // Fatal, because the next lines dereference both optionals.
        ASSERT_TRUE(a && b);
        EXPECT_EQ(sign(compare_precedence(*a, *b)), c.precedence);
        EXPECT_EQ(sign(compare_with_build(*a, *b)), c.with_build);
    }
    // The last entry is above 18446744073709551615, the largest 64-bit value, so the parser must
    // notice overflow instead of wrapping round.
    for (const char* bad :
         {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3+", "1.2.3-a..b",
          " 1.2.3", "1.2.3 ", "v1.2.3", "99999999999999999999.0.0"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_semver(bad));
    }
}

}  // namespace
}  // namespace dizirev::updater
