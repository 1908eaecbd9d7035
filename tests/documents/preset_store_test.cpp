// The preset store on a real library directory: the naming rules, every request and its revision
// check, files the library skips or ignores, the lock held elsewhere (another open of the lock
// file in this process, and a child process), the data directory rules and the worker.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "documents/bundle/writer.hpp"
#include "documents/presets/store.hpp"
#include "documents/presets/worker.hpp"
#include "tests/support/files.hpp"

namespace dizirev::documents {
namespace {

namespace fs = std::filesystem;
using engine::EngineError;
namespace request = preset_request;

// Here n counts copies, not bytes: 56 copies of a two-byte character make a string of 112 bytes.
std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// The length limit is 56 code points, whatever their size: 56 characters outside the BMP take 224
// bytes in UTF-8 and pass, while 57 ASCII letters fail. Blanks at either end are invalid here
// because this check does not trim; check_preset_name() does.
TEST(PresetNames, ValidityRules) {
    struct Case {
        std::string name;
        std::string text;
        bool valid;
    };
    // The last two texts are not valid UTF-8: the byte FF cannot occur in it, and ED A0 80 would
    // encode the surrogate U+D800.
    const std::vector<Case> cases = {
        {"plain", "Warm Glue", true},
        {"empty", "", false},
        {"leading blank", " Warm", false},
        {"trailing no-break space", "Warm\u00A0", false},
        {"tab inside", "Warm\tGlue", false},
        {"delete", "Warm\x7FGlue", false},
        {"C1 control", "Warm\u0085Glue", false},
        {"C1 last", "Warm\u009FGlue", false},
        {"line separator", "Warm\u2028Glue", false},
        {"right-to-left override", "Warm\u202EGlue", false},
        {"first isolate", "Warm\u2066Glue", false},
        {"isolate end", "Warm\u2069Glue", false},
        {"left-to-right mark is visible enough", "Warm\u200EGlue", true},
        {"56 ASCII", repeat("a", 56), true},
        {"57 ASCII", repeat("a", 57), false},
        {"56 two-byte", repeat("\u00E9", 56), true},
        {"57 two-byte", repeat("\u00E9", 57), false},
        {"56 CJK", repeat("\u97F3", 56), true},
        {"56 outside the BMP", repeat("\U0001F3B8", 56), true},
        {"57 outside the BMP", repeat("\U0001F3B8", 57), false},
        {"broken UTF-8", "Warm\xFF", false},
        {"lone surrogate", "Warm\xED\xA0\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_valid_preset_name(c.text), c.valid);
    }
}

// Draws new random ids on each call, so entries differ in their references even if their names are
// equal.
PresetEntry entry(std::string name) {
    return PresetEntry{std::move(name), dsp::Patch{}, Uuid::random_v4(), Uuid::random_v4()};
}

TEST(PresetNames, UniqueIgnoringCase) {
    // The second name ends in a final sigma and the third contains a sharp s, two letters on which
    // lower-casing and case folding can disagree.
    const std::vector<PresetEntry> entries = {entry("Warm Glue"), entry("\u03C3\u03B1\u03C2"),
                                              entry("stra\u00DFe")};
    struct Case {
        std::string name;
        std::string text;
        std::optional<PresetRef> exclude;
        std::optional<EngineError> error;
    };
    // An excluded preset is matched by id and revision together, so a reference with the right id
    // but another revision still collides with its own name. Trimming comes before the other
    // checks: " \t " becomes empty and is refused, while "Warm" followed by a line separator
    // becomes plain "Warm". A leading isolate is no blank, so it stays and makes the name invalid.
    const std::vector<Case> cases = {
        {"new", "Cold Glue", std::nullopt, std::nullopt},
        {"other case, blanks around", "  warm GLUE \u3000", std::nullopt,
         EngineError::PresetNameTaken},
        {"the preset itself", "WARM GLUE", entries[0].ref(), std::nullopt},
        {"same id, older revision", "WARM GLUE", PresetRef{entries[0].id, Uuid::random_v4()},
         EngineError::PresetNameTaken},
        {"Greek capitals with a final sigma", "\u03A3\u0391\u03A3", std::nullopt,
         EngineError::PresetNameTaken},
        {"lower-casing is no folding", "STRASSE", std::nullopt, std::nullopt},
        {"blank only", " \t ", std::nullopt, EngineError::InvalidPresetName},
        {"trailing line separator is trimmed", "Warm\u2028", std::nullopt, std::nullopt},
        {"isolate", "\u2066Warm", std::nullopt, EngineError::InvalidPresetName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto checked = check_preset_name(entries, c.text, c.exclude);
        if (c.error) {
            // Stops this test if the name was accepted, since error() may not be called on a
            // result that holds a value.
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error(), *c.error);
        } else {
            EXPECT_TRUE(checked.has_value());
        }
    }
}

TEST(PresetPatch, EqualsComparesStoredValues) {
    PresetEntry e = entry("x");
    dsp::Patch p;
    EXPECT_TRUE(preset_patch_equals(e, p));
    // Flips one switch; a single differing member is enough to make the patches unequal.
    p.switches[0] ^= 1;
    EXPECT_FALSE(preset_patch_equals(e, p));
    // NaN is unequal to itself, so even an exact copy does not match. This shows that values are
    // compared as floats and not as bits.
    e.patch.values[3] = NAN;
    dsp::Patch q = e.patch;
    EXPECT_FALSE(preset_patch_equals(e, q));
}

// Gives each test its own library in a scratch directory. Requests run directly on the test's
// thread through handle_preset_request(), without the worker, so each result is there when the
// call returns.
class PresetStoreTest : public ::testing::Test {
  protected:
    test_support::ScratchDir scratch_{"dizirev-presets"};
    // Built from scratch_.path(), so scratch_ has to be declared first. Naming the directory does
    // not create it; some tests depend on its absence.
    PresetStore store_{scratch_.path() / "Ostrun Software" / "Dizirev" / "Presets",
                       preset_profile()};
    // Sent along with each request made through ok() and fails(). Tests change it before a call to
    // choose the sound that Create or Update stores.
    dsp::Patch patch_;

    // Expects success and returns the library. A failure is recorded with its message and yields
    // an empty library; ASSERT macros cannot be used here because the function returns a value.
    PresetLibrary ok(const PresetRequest& r) {
        auto reply = handle_preset_request(store_, r, patch_);
        EXPECT_TRUE(reply.has_value()) << (reply ? "" : engine::message(reply.error().error));
        return reply.value_or(PresetLibrary{});
    }
    // Expects a failure and returns its error. After an unexpected success it returns
    // InvalidAudio, which none of the callers expects, so their comparison fails as well.
    EngineError fails(const PresetRequest& r) {
        auto reply = handle_preset_request(store_, r, patch_);
        EXPECT_FALSE(reply.has_value());
        return reply ? EngineError::InvalidAudio : reply.error().error;
    }
    static std::vector<std::string> names(const PresetLibrary& l) {
        std::vector<std::string> out;
        for (const auto& e : l.entries) {
            out.push_back(e.name);
        }
        return out;
    }
    // A preset file written as another program or window would.
    void put(const Uuid& id, std::string name, const std::string& file_stem = {},
             BundleProfile profile = preset_profile()) {
        // This helper goes around the request code, so no earlier request may have made the
        // folder. It also takes no lock and checks no name, which lets tests build libraries that
        // requests would refuse to create.
        fs::create_directories(store_.directory);
        PresetDocument d;
        d.product = profile.product;
        d.revision = Uuid::random_v4();
        d.name = std::move(name);
        // The id serves just as the file name, and a given stem replaces it. The revision is drawn
        // separately inside the document.
        const fs::path path =
            store_.directory / ((file_stem.empty() ? id.to_string() : file_stem) + ".cvvoice");
        // In a helper, ASSERT leaves put() and not the calling test, though the test is still
        // marked as failed.
        ASSERT_TRUE(write_preset_bundle(profile, path, d).has_value());
    }
};

TEST_F(PresetStoreTest, ListingAMissingLibraryCreatesNothing) {
    const auto l = ok(request::List{});
    EXPECT_TRUE(l.entries.empty());
    EXPECT_EQ(l.skipped, 0u);
    // Looks at the topmost folder of the library path, so creating any part of the path would be
    // noticed.
    EXPECT_FALSE(fs::exists(scratch_.path() / "Ostrun Software"));
}

TEST_F(PresetStoreTest, CreateTrimsAndRefusesTheSameNameInOtherCase) {
    // Moves the patch away from its default, so the comparison below proves that the request's
    // patch was stored.
    patch_.set_normalized(0, 0.3f);
    auto created = ok(request::Create{"  Warm Glue\t"});
    ASSERT_EQ(names(created), std::vector<std::string>{"Warm Glue"});
    // A change reports the reference it wrote, so the caller can find the new preset in the sorted
    // list.
    ASSERT_TRUE(created.written.has_value());
    EXPECT_EQ(*created.written, created.entries[0].ref());
    EXPECT_EQ(created.entries[0].patch, patch_);
    // The first change creates the folder, and the lock file in it, along with the preset.
    EXPECT_TRUE(fs::is_regular_file(store_.directory / ".library.lock"));
    EXPECT_TRUE(
        fs::is_regular_file(store_.directory / (created.entries[0].id.to_string() + ".cvvoice")));

    EXPECT_EQ(fails(request::Create{"warm glue"}), EngineError::PresetNameTaken);
    EXPECT_EQ(fails(request::Create{repeat("x", 57)}), EngineError::InvalidPresetName);
    // Passed to the handler directly because ok() and fails() send patch_. A NaN value makes the
    // patch unfit to store, so the request fails although the name is free.
    dsp::Patch bad;
    bad.values[0] = NAN;
    EXPECT_EQ(handle_preset_request(store_, request::Create{"Broken"}, bad).error().error,
              EngineError::NotAPresetFile);

    // None of the three refused requests added a preset. Listing writes nothing, so it reports no
    // written reference, and it finds the same revision that Create returned.
    const auto listed = ok(request::List{});
    EXPECT_EQ(names(listed), std::vector<std::string>{"Warm Glue"});
    EXPECT_FALSE(listed.written.has_value());
    EXPECT_EQ(listed.entries[0].revision, created.entries[0].revision);
}

// The names are created out of order. The accented capital comes after "gamma", so sorting does
// not follow a locale's alphabet, which would put it near E.
TEST_F(PresetStoreTest, RequestsSortByNameIgnoringCase) {
    for (const char* name : {"beta", "Alpha", "gamma", "\u00C9clat"}) {
        ok(request::Create{name});
    }
    EXPECT_EQ(names(ok(request::List{})),
              (std::vector<std::string>{"Alpha", "beta", "gamma", "\u00C9clat"}));
}

// Follows one preset through a chain of references. The id stays the same while rename and update
// give new revisions, so each step has to use the reference returned by the step before it.
TEST_F(PresetStoreTest, RenameUpdateAndDeleteCheckTheRevision) {
    const auto created = ok(request::Create{"Warm Glue"});
    const PresetRef first = created.entries[0].ref();

    // Renaming to its own name in other letters keeps the id and gives a new revision.
    const auto renamed = ok(request::Rename{first, "WARM glue"});
    ASSERT_EQ(names(renamed), std::vector<std::string>{"WARM glue"});
    const PresetRef second = renamed.entries[0].ref();
    EXPECT_EQ(second.id, first.id);
    EXPECT_NE(second.revision, first.revision);

    // Another window changes the sound; the old reference is stale for every request.
    patch_.set_normalized(5, 0.8f);
    const auto updated = ok(request::Update{second});
    ASSERT_EQ(updated.entries.size(), 1u);
    const PresetRef third = updated.entries[0].ref();
    EXPECT_EQ(updated.entries[0].patch, patch_);
    EXPECT_EQ(updated.entries[0].name, "WARM glue");
    // These requests carry the right id with the revision that the update replaced. Each must be
    // refused, or one window would overwrite the other's change.
    for (const PresetRequest& stale :
         {PresetRequest{request::Update{second}}, PresetRequest{request::Rename{second, "New"}},
          PresetRequest{request::Delete{second}}}) {
        SCOPED_TRACE(stale.index());
        EXPECT_EQ(fails(stale), EngineError::PresetChanged);
    }
    // The refused requests must have left the updated version in place, with its revision.
    const auto listed = ok(request::List{});
    ASSERT_EQ(listed.entries.size(), 1u);
    EXPECT_EQ(listed.entries[0].ref(), third);

    // A rename keeps the stored patch, not the request's.
    patch_ = dsp::Patch{};
    const auto renamed_again = ok(request::Rename{third, "Glue"});
    EXPECT_EQ(renamed_again.entries[0].patch, updated.entries[0].patch);

    // The reference has to come from the last rename; the one before it would be refused as
    // changed.
    const auto deleted = ok(request::Delete{renamed_again.entries[0].ref()});
    EXPECT_TRUE(deleted.entries.empty());
    EXPECT_FALSE(deleted.written.has_value());
    // Deleting the last preset leaves the lock file in the folder.
    EXPECT_EQ(test_support::names_in(store_.directory), std::vector<std::string>{".library.lock"});
}

TEST_F(PresetStoreTest, UnusableFilesAreSkippedAndOthersIgnored) {
    const Uuid a = Uuid::random_v4();
    put(a, "Kept");
    // Counted as skipped: an uppercase file name, another product's preset, a damaged file.
    std::string upper = Uuid::random_v4().to_string();
    for (auto& c : upper) {
        // toupper() is undefined for negative values other than EOF, so the character passes
        // through unsigned char first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // The content is a valid preset; just the capitals in the file name make it unusable.
    put(Uuid::random_v4(), "Upper", upper);
    // Changing the product gives a well-formed bundle that belongs to another program.
    BundleProfile other = preset_profile();
    other.product = "another";
    put(Uuid::random_v4(), "Foreign", {}, other);
    test_support::write_file(store_.directory / (Uuid::random_v4().to_string() + ".cvvoice"),
                             "not a zip");
    // Ignored: another extension, a symbolic link, a name that is no entry id, a directory.
    fs::copy_file(store_.directory / (a.to_string() + ".cvvoice"),
                  store_.directory / (Uuid::random_v4().to_string() + ".zip"));
    fs::create_symlink(store_.directory / (a.to_string() + ".cvvoice"),
                       store_.directory / (Uuid::random_v4().to_string() + ".cvvoice"));
    // The extension fits but the stem is no UUID, so the file is ignored, not counted as damaged.
    test_support::write_file(store_.directory / "my preset.cvvoice", "x");
    // A fitting name is not enough; a directory is not a preset file.
    fs::create_directory(store_.directory / (Uuid::random_v4().to_string() + ".cvvoice"));

    const auto l = ok(request::List{});
    EXPECT_EQ(names(l), std::vector<std::string>{"Kept"});
    // The three are the uppercase name, the foreign product and the damaged file. The four ignored
    // entries must not raise the count.
    EXPECT_EQ(l.skipped, 3u);
}

// Two such names cannot come from requests, which refuse the second, but files from elsewhere can
// hold them. The higher id is written first, so creation order would give the wrong answer.
TEST_F(PresetStoreTest, NamesEqualButForCaseAreListedInFileNameOrder) {
    const auto low = Uuid::parse("00000000-0000-4000-8000-000000000001").value();
    const auto high = Uuid::parse("ffffffff-0000-4000-8000-000000000001").value();
    put(high, "warm");
    put(low, "Warm");
    EXPECT_EQ(names(ok(request::List{})), (std::vector<std::string>{"Warm", "warm"}));
}

TEST_F(PresetStoreTest, ALockHeldInThisProcessMakesWritersBusy) {
    // Creates the lock file as well, which the open below needs because it does not pass O_CREAT.
    const auto created = ok(request::Create{"Warm Glue"});
    // A second open of the lock file, as another window of this process holds it.
    const int fd = ::open((store_.directory / ".library.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // An flock lock belongs to the open file description, so a second open conflicts even within
    // one process. Getting it without waiting also shows that Create let go of its own lock.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(fails(request::Create{"Other"}), EngineError::WorkerBusy);
    EXPECT_EQ(fails(request::Delete{created.entries[0].ref()}), EngineError::WorkerBusy);
    // Listing takes no lock and still works while writers are refused.
    EXPECT_EQ(ok(request::List{}).entries.size(), 1u);
    ::close(fd);
    // Closing the descriptor released the lock, so the same request now succeeds.
    ok(request::Create{"Other"});
}

TEST_F(PresetStoreTest, ALockHeldByAnotherProcessMakesEveryChangeBusy) {
    const auto created = ok(request::Create{"Warm Glue"});
    const PresetRef ref = created.entries[0].ref();
    // Built before the fork, so the child needs no allocation to open the file.
    const std::string lock_path = (store_.directory / ".library.lock").string();
    // Two one-way signals: the child reports through locked that it has the lock, and the parent
    // tells it through release to finish.
    int locked[2];
    int release[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls between fork and _exit.
        const int fd = ::open(lock_path.c_str(), O_RDWR);
        // The child reports 'n' on failure instead of staying silent, so the parent's read returns
        // and the test fails at once.
        const char ok_byte = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
        (void)!::write(locked[1], &ok_byte, 1);
        // The read that follows blocks, which keeps the child alive and the lock held until the
        // parent writes.
        char b = 0;
        (void)!::read(release[0], &b, 1);
        ::_exit(0);
    }
    char b = 0;
    // Waits for the child's report. Without it the requests could run before the lock is taken and
    // succeed.
    ASSERT_EQ(::read(locked[0], &b, 1), 1);
    ASSERT_EQ(b, 'y');
    // All four kinds of change are tried on the same reference, which stays current because each
    // is refused.
    for (const PresetRequest& r :
         {PresetRequest{request::Create{"Other"}}, PresetRequest{request::Rename{ref, "Other"}},
          PresetRequest{request::Update{ref}}, PresetRequest{request::Delete{ref}}}) {
        SCOPED_TRACE(r.index());
        EXPECT_EQ(fails(r), EngineError::WorkerBusy);
    }
    EXPECT_EQ(ok(request::List{}).entries.size(), 1u);
    (void)!::write(release[1], "x", 1);
    // Waiting for the child to end makes sure its descriptor is closed and the lock is gone before
    // the last rename.
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {locked[0], locked[1], release[0], release[1]}) {
        ::close(fd);
    }
    // Succeeds with the original reference, which proves that none of the refused requests changed
    // the revision.
    ok(request::Rename{ref, "Other"});
}

// What the user reads when a request fails.
std::string_view failure_text(const std::expected<PresetLibrary, engine::Failure>& reply) {
    // A success turns into a text that matches no expected message, so the comparison fails with
    // readable output.
    return reply ? std::string_view("(no failure)") : engine::message(reply.error().error);
}
// The user's wording is pinned here, so a changed message breaks the tests that follow.
constexpr std::string_view kWriteFailedText = "Cannot write the selected file";
constexpr std::string_view kNotAPresetText = "The file is not a Dizirev preset";

// A preset folder that is a plain file cannot be listed: the library is unreadable, not empty, and
// no change can make the folder. (A file where the folder belongs stops root as well as anyone.)
TEST_F(PresetStoreTest, AFolderThatCannotBeListedFailsWithItsText) {
    // Creates just the parent folders; the last part of the path is then taken by a plain file.
    fs::create_directories(store_.directory.parent_path());
    test_support::write_file(store_.directory, "not a folder");
    EXPECT_EQ(failure_text(handle_preset_request(store_, request::List{}, patch_)),
              kNotAPresetText);
    EXPECT_EQ(failure_text(handle_preset_request(store_, request::Create{"Warm Glue"}, patch_)),
              kWriteFailedText);
    // The failed Create must not have replaced or emptied the file that stood in its way.
    EXPECT_EQ(test_support::read_file(store_.directory), "not a folder");
}

// A lock file that cannot be opened (a folder has taken its name) fails every change with the
// write error, not as a busy worker, and changes no preset; listing needs no lock.
TEST_F(PresetStoreTest, ALockFileThatCannotBeOpenedFailsEveryChange) {
    // The preset has to exist before the lock file is replaced, since no change succeeds after
    // that.
    const auto created = ok(request::Create{"Warm Glue"});
    const PresetRef ref = created.entries[0].ref();
    const fs::path lock = store_.directory / ".library.lock";
    fs::remove(lock);
    fs::create_directory(lock);
    const fs::path file = store_.directory / (ref.id.to_string() + ".cvvoice");
    const std::string before = test_support::read_file(file);
    // Differs from the stored patch, so an Update that slipped through would alter the file's
    // bytes.
    patch_.set_normalized(5, 0.8f);
    for (const PresetRequest& r :
         {PresetRequest{request::Create{"Other"}}, PresetRequest{request::Rename{ref, "Other"}},
          PresetRequest{request::Update{ref}}, PresetRequest{request::Delete{ref}}}) {
        SCOPED_TRACE(r.index());
        EXPECT_EQ(failure_text(handle_preset_request(store_, r, patch_)), kWriteFailedText);
    }
    EXPECT_EQ(test_support::read_file(file), before);
    const auto listed = ok(request::List{});
    ASSERT_EQ(listed.entries.size(), 1u);
    EXPECT_EQ(listed.entries[0].ref(), ref);
}

// Files of this process may not grow beyond `bytes` while it lives; writes past it fail with EFBIG
// (for root too) instead of raising SIGXFSZ.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // The signal is ignored before the limit drops. In the other order, a write in between
        // could raise SIGXFSZ, whose default action ends the process.
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        // Copies the old limits and lowers just the soft one. The hard limit stays, so the
        // destructor can raise the soft limit again without privileges.
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        // Restored after the limit, the reverse of the constructor's order, so the signal stays
        // ignored while the limit is in force.
        std::signal(SIGXFSZ, previous_handler_);
    }
    // A copy would restore the limit and the handler a second time, possibly while the first
    // object is still in use.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Tells whether the limit was really lowered; without that, the writes under test would not
    // fail.
    [[nodiscard]] bool ok() const { return ok_; }

  private:
    rlimit previous_{};
    void (*previous_handler_)(int) = SIG_DFL;
    bool ok_ = false;
};

// A write that fails (here: the disk refuses to let the new bundle grow) keeps the old version of
// the preset byte for byte, leaves no temporary file, and says so.
TEST_F(PresetStoreTest, AFailedWriteKeepsTheOldVersion) {
    patch_.set_normalized(0, 0.3f);
    const auto created = ok(request::Create{"Warm Glue"});
    // A copy of the entry, kept to compare with the library after the failed writes.
    const PresetEntry old = created.entries[0];
    const fs::path file = store_.directory / (old.id.to_string() + ".cvvoice");
    const std::string before = test_support::read_file(file);
    // Shows that a complete preset needs more than the 64 bytes allowed below, so the limit is
    // sure to interrupt the write.
    ASSERT_GT(before.size(), 64u);
    patch_.set_normalized(0, 0.9f);
    for (const PresetRequest& r : {PresetRequest{request::Update{old.ref()}},
                                   PresetRequest{request::Rename{old.ref(), "Glue"}},
                                   PresetRequest{request::Create{"Other"}}}) {
        SCOPED_TRACE(r.index());
        // Declared outside the inner block so that the reply can be checked after the limit is
        // lifted.
        std::expected<PresetLibrary, engine::Failure> reply;
        {
            // The limit applies to the whole process, so its scope covers the request and little
            // else. Reading files and reporting results happen outside it.
            const FileSizeLimit limit(64);
            ASSERT_TRUE(limit.ok());
            reply = handle_preset_request(store_, r, patch_);
        }
        EXPECT_EQ(failure_text(reply), kWriteFailedText);
        EXPECT_EQ(test_support::read_file(file), before);
        // An exact list of the folder: a leftover temporary file or a half-made "Other" preset
        // would add a name.
        EXPECT_EQ(test_support::names_in(store_.directory),
                  (std::vector<std::string>{".library.lock", old.id.to_string() + ".cvvoice"}));
    }
    // The old preset must still load with its revision, name and patch, not just have the same
    // bytes.
    const auto listed = ok(request::List{});
    ASSERT_EQ(listed.entries.size(), 1u);
    EXPECT_EQ(listed.entries[0].ref(), old.ref());
    EXPECT_EQ(listed.entries[0].name, "Warm Glue");
    EXPECT_EQ(listed.entries[0].patch, old.patch);
}

// Sets or clears an environment variable for one scope.
class ScopedEnv {
  public:
    // A null value removes the variable, while "" sets it to an empty text. The name is kept as a
    // pointer and must outlive the object; callers here pass literals.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied into a string because the pointer from getenv() may become invalid once the
            // variable is changed.
            old_ = old;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // An empty old_ means that the variable was not set before, which differs from being set
        // to an empty text, so it is removed again.
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PresetDirectory, FollowsTheDataDirectoryRules) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string expected;
    };
    // An absolute XDG_DATA_HOME wins. A relative, empty or unset one is passed over in favour of
    // .local/share under HOME.
    const std::vector<Case> cases = {
        {"/data/x", "/home/u", "/data/x"},
        {"relative/x", "/home/u", "/home/u/.local/share"},
        {"", "/home/u", "/home/u/.local/share"},
        {nullptr, "/home/u", "/home/u/.local/share"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        // Both variables are restored at the end of each round, so no case sees the values of the
        // one before it.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(user_data_directory().value(), fs::path(c.expected));
        EXPECT_EQ(open_preset_store().value().directory,
                  fs::path(c.expected) / "Ostrun Software" / "Dizirev" / "Presets");
    }
    // With no data directory set and a relative HOME, no absolute path is left to build on, so
    // opening the store fails instead of using the working directory.
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", "relative-home");
    auto relative = open_preset_store();
    ASSERT_FALSE(relative.has_value());
    EXPECT_EQ(relative.error().message(), "preset directory");
}

TEST(PresetWorkerThread, OneRequestAtATimeAndAWakeAfterEachReply) {
    test_support::ScratchDir scratch("dizirev-preset-worker");
    // Has to come before the store is started, so that the worker uses the scratch directory and
    // not the user's own presets.
    ScopedEnv xdg("XDG_DATA_HOME", scratch.path().c_str());
    auto notifier = base::RepaintNotifier::create();
    // Atomic because the callback may run on the worker's thread while the test reads the count.
    std::atomic<int> wakes{0};
    notifier->install([&wakes] { ++wakes; });
    auto worker = start_preset_store(notifier);
    ASSERT_TRUE(worker.has_value());
    engine::Audition audition;

    // Polls every 5 ms for up to 6000 rounds, about 30 seconds of sleeping, so a stuck worker
    // fails the test instead of hanging it. The InvalidAudio reply stands for that timeout.
    auto wait_reply = [&] {
        for (int i = 0; i < 6000; ++i) {
            if (auto reply = poll_preset_reply(*worker)) {
                return *reply;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return PresetReply(std::unexpected(engine::Failure{EngineError::InvalidAudio, {}}));
    };

    ASSERT_TRUE(send_preset_request(*worker, audition, request::Create{"Starter"}).has_value());
    // The first reply has not been collected yet, so a second request is refused and not queued.
    EXPECT_EQ(send_preset_request(*worker, audition, request::List{}).error(),
              EngineError::WorkerBusy);
    const auto created = wait_reply();
    ASSERT_TRUE(created.has_value());
    ASSERT_EQ(created->entries.size(), 1u);
    // The request holds no patch; the stored one is the audition's effective program at the time
    // of sending.
    EXPECT_EQ(created->entries[0].patch, audition.program().effective());
    EXPECT_GE(wakes.load(), 1);
    // A reply is handed out once; polling again finds nothing.
    EXPECT_FALSE(poll_preset_reply(*worker).has_value());
    EXPECT_TRUE(fs::is_directory(scratch.path() / "Ostrun Software" / "Dizirev" / "Presets"));

    // Accepted because the first reply was collected. The request itself then fails, and its error
    // arrives as a reply, not as a result of sending.
    ASSERT_TRUE(send_preset_request(*worker, audition, request::Create{"starter"}).has_value());
    EXPECT_EQ(wait_reply().error().error, EngineError::PresetNameTaken);

    worker->shutdown();
    // After shutdown, sending reports the same error as a busy worker.
    EXPECT_EQ(send_preset_request(*worker, audition, request::List{}).error(),
              EngineError::WorkerBusy);
    // The installed callback refers to the local wakes counter, so it is removed before that
    // variable goes out of scope.
    notifier->clear();
}

}  // namespace
}  // namespace dizirev::documents
