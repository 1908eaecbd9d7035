// Track samples as byte streams: reading, seeking, progress segments, and the sink that
// assembles samples back into a track.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "documents/stream/samples.hpp"

namespace dizirev::documents {
namespace {

using engine::EngineError;

// Builds a track at a fixed 48 kHz. Calling value() on a refused track throws, so a bad sample
// list fails the test here and not in a later check.
engine::SharedTrack track_of(std::vector<float> samples) {
    return engine::Track::from_interleaved(48'000, std::move(samples)).value();
}

// The stream is addressed in bytes, so a read may stop inside a 4-byte float. Four samples give 16
// bytes: the first read takes 3, and the next asks for 16 but gets the remaining 13, starting at
// byte 3. At the end a read succeeds with 0 instead of failing, as does a read into an empty span.
TEST(SamplesStream, ReadsBytesAcrossSampleBoundaries) {
    auto track = track_of({1.0f, -2.5f, 0.125f, 3.0f});
    Samples s(track, Progress(), 0, 2);
    std::array<std::byte, 16> expected{};
    std::memcpy(expected.data(), track->samples().data(), 16);

    std::array<std::byte, 3> three{};
    ASSERT_EQ(s.read(three).value(), 3u);
    EXPECT_TRUE(std::equal(three.begin(), three.end(), expected.begin()));
    std::array<std::byte, 16> rest{};
    ASSERT_EQ(s.read(rest).value(), 13u);
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + 13, expected.begin() + 3));
    EXPECT_EQ(s.read(rest).value(), 0u);
    EXPECT_EQ(s.read(std::span<std::byte>()).value(), 0u);
}

TEST(SamplesStream, SeeksWithinTheTrackOnly) {
    Samples s(track_of({0, 0, 0, 0}), Progress(), 0, 2);
    // The end itself is a valid position: with four floats, 16 is accepted and 17 is refused.
    EXPECT_EQ(s.seek(SeekFrom::Start, 16).value(), 16u);
    EXPECT_EQ(s.length().value(), 16u);
    EXPECT_FALSE(s.seek(SeekFrom::Start, 17).has_value());
    EXPECT_EQ(s.position().value(), 16u);  // unchanged by the failed seek
    // Offsets from the end and from the current position are signed. End - 4 gives 12; from there
    // -13 would land at -1 and is refused, leaving 12, so -12 then reaches exactly 0.
    EXPECT_EQ(s.seek(SeekFrom::End, -4).value(), 12u);
    EXPECT_FALSE(s.seek(SeekFrom::Current, -13).has_value());
    EXPECT_EQ(s.seek(SeekFrom::Current, -12).value(), 0u);
    EXPECT_FALSE(s.seek(SeekFrom::End, 1).has_value());
    EXPECT_FALSE(s.seek(SeekFrom::Start, -1).has_value());
}

// Read through a copy or in place, a track reports its progress in its own segment of the job,
// again from its start after a rewind, and hands out the same bytes either way.
TEST(SamplesStream, ProgressRunsThroughItsSegmentEitherWay) {
    std::vector<float> seen;
    Progress progress([&](float f) {
        seen.push_back(f);
        return true;
    });
    // The comparisons below use memcmp, so -0.0f must keep its sign bit, which a float comparison
    // would not notice.
    const std::vector<float> values = {0.5f, -1.0f, 0.25f, 2.0f, -0.0f, 3.5f, 1e-3f, -7.0f};
    // The second of four assets: its segment is 0.25..0.5.
    Samples s(track_of(values), progress, 1, 4);
    std::array<std::byte, 16> buf{};
    ASSERT_EQ(s.read(buf).value(), 16u);
    EXPECT_EQ(std::memcmp(buf.data(), values.data(), 16), 0);
    ASSERT_EQ(s.read(buf).value(), 16u);
    ASSERT_EQ(s.read(buf).value(), 0u);
    ASSERT_TRUE(s.rewind().has_value());
    const auto first = s.read_in_place(16).value();
    ASSERT_EQ(first.size(), 16u);
    EXPECT_EQ(std::memcmp(first.data(), values.data(), 16), 0);
    // A request larger than what is left is cut to the remainder: 100 bytes asked, 16 given. At
    // the end the result is an empty span, not an error.
    const auto rest = s.read_in_place(100).value();
    ASSERT_EQ(rest.size(), 16u);
    EXPECT_EQ(std::memcmp(rest.data(), values.data() + 4, 16), 0);
    EXPECT_TRUE(s.read_in_place(100).value().empty());
    // Each value is (1 + bytes read / 32) / 4: 16 bytes give 0.375 and 32 give 0.5. The read that
    // finds the end reports 0.5 again, and the rewind itself reports nothing, so each pass adds
    // three entries.
    EXPECT_EQ(seen, (std::vector<float>{0.375f, 0.5f, 0.5f, 0.375f, 0.5f, 0.5f}));

    // A callback that returns false turns the read into a cancel error, in both ways of reading.
    Samples cancelled(track_of({0, 0}), Progress([](float) { return false; }), 0, 2);
    auto r = cancelled.read(buf);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(is_cancelled(r.error()));
    auto in_place = cancelled.read_in_place(8);
    ASSERT_FALSE(in_place.has_value());
    EXPECT_TRUE(is_cancelled(in_place.error()));
}

// Gives the floats' in-memory bytes, 4 per sample in the machine's own byte order, which is the
// form the sink takes.
std::vector<std::byte> bytes_of(const std::vector<float>& v) {
    std::vector<std::byte> b(v.size() * 4);
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}

// The sink is created for 2 frames, here 4 samples or 16 bytes. Splitting at byte 5 leaves one
// byte of the second sample waiting for the next write.
TEST(SampleSinkStream, AssemblesSplitSamples) {
    const std::vector<float> samples = {0.5f, -0.25f, 1.0f, -1.0f};
    auto bytes = bytes_of(samples);
    std::vector<float> seen;
    auto sink = SampleSink::create(2, Progress([&](float f) {
                                       seen.push_back(f);
                                       return true;
                                   }));
    ASSERT_TRUE(sink.has_value());
    ASSERT_EQ(sink->write(std::span(bytes).first(5)).value(), 5u);
    ASSERT_EQ(sink->write(std::span(bytes).subspan(5)).value(), 11u);
    std::byte one{0};
    // The sink is full, so even one more byte is refused. The refusal reports no progress and
    // leaves the content intact, since finish still succeeds below.
    auto over = sink->write(std::span(&one, 1));
    ASSERT_FALSE(over.has_value());
    EXPECT_TRUE(over.error().is(std::errc::bad_message));
    // Progress counts whole samples only: 5 bytes hold one complete sample of four, hence 0.25 and
    // not 5/16.
    EXPECT_EQ(seen, (std::vector<float>{0.25f, 1.0f}));
    auto track = SampleSink::finish(std::move(*sink), 44'100);
    ASSERT_TRUE(track.has_value());
    EXPECT_TRUE(std::ranges::equal((*track)->samples(), samples));
    EXPECT_EQ((*track)->sample_rate(), 44'100u);
}

TEST(SampleSinkStream, ShortOrUnfitContentGivesNoTrack) {
    // 15 of the 16 bytes leave the last sample incomplete, which finish refuses even though each
    // write succeeded.
    auto bytes = bytes_of({0.5f, -0.25f, 1.0f, -1.0f});
    auto sink = SampleSink::create(2, Progress());
    ASSERT_TRUE(sink->write(std::span(bytes).first(15)).has_value());
    EXPECT_EQ(SampleSink::finish(std::move(*sink), 48'000).error(), EngineError::ProjectDamaged);

    // Here no sample or frame is cut: 16 bytes are two whole frames, but three were announced. The
    // count given to create must be met exactly.
    auto whole_frames_short = SampleSink::create(3, Progress());
    ASSERT_TRUE(whole_frames_short->write(bytes).has_value());
    EXPECT_EQ(SampleSink::finish(std::move(*whole_frames_short), 48'000).error(),
              EngineError::ProjectDamaged);

    // The track's own rules still apply to complete content.
    auto nan = bytes_of({NAN, 0.0f});
    auto sink_nan = SampleSink::create(1, Progress());
    ASSERT_TRUE(sink_nan->write(nan).has_value());
    EXPECT_EQ(SampleSink::finish(std::move(*sink_nan), 48'000).error(), EngineError::InvalidAudio);

    // An impossible frame count is refused at creation, before any content arrives.
    EXPECT_EQ(SampleSink::create(~0ull, Progress()).error(), EngineError::AudioTooLarge);

    // A cancel keeps the bytes taken but stops the copy.
    auto stopping = SampleSink::create(2, Progress([](float) { return false; }));
    auto r = stopping->write(std::span(bytes).first(8));
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(is_cancelled(r.error()));
    // The count is in samples: 8 bytes are two floats. A failed write can therefore have advanced
    // the sink, so the same bytes must not be sent again after a cancel.
    EXPECT_EQ(stopping->received(), 2u);
}

}  // namespace
}  // namespace dizirev::documents
