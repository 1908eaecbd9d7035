// Dov Uduzur's suggestions: readiness and the live measurement, the tonal profile, the network,
// the candidates, "Match tone" and the suggested presets.
//
// [SECTION] The live measurement (progress, suggest, summarize)
// [SECTION] Profile and network
// [SECTION] Candidates
// [SECTION] Match tone and suggested presets
#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/mixbus/stage_settings.hpp"
#include "dsp/numeric.hpp"
#include "engine/service/assist.hpp"
#include "engine/service/assist_weights.hpp"
#include "engine/service/peaks.hpp"

namespace dizirev::engine {

namespace {

namespace id = dsp::param_id;

// Below this a band level counts as nothing at all.
constexpr float kAudibleBandDb = -75.0f;

// The same strict comparison as in AssistAnalysis::push, so a completed frame is either signal or
// quiet, and a NaN energy counts as quiet. For 4800 samples the limit is 0.00576.
bool is_signal(const AssistFrame& frame) {
    return frame.energy > static_cast<double>(frame.samples_counted) * kAssistQuietEnergy;
}

std::size_t signal_frames(const std::deque<AssistFrame>& frames) {
    return static_cast<std::size_t>(std::count_if(frames.begin(), frames.end(), is_signal));
}

bool any_band_audible(const StereoSpectrum& s) {
    return std::any_of(s.levels.begin(), s.levels.end(),
                       [](float level) { return level > kAudibleBandDb; });
}

// Centre of stereo band i: 20·1000^((i + 0.5)/48) Hz.
float band_centre_hz(std::size_t i) {
    // Band 0 lies at about 21.5 Hz and band 47 at about 18.6 kHz.
    return 20.0f * std::pow(1000.0f, (static_cast<float>(i) + 0.5f) / 48.0f);
}

// `fallback` for NaN and infinities, else x clamped.
float clamp_finite(float x, float lo, float hi, float fallback) {
    return std::isfinite(x) ? std::clamp(x, lo, hi) : fallback;
}

float clamp01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}

// The engine's output shaping: small outputs shrink toward zero, so the network must be clearly
// decided before anything moves.
float shaped(float y, float k) {
    // The factor on k·y grows from 0.18 near zero toward 1 for large outputs. With k = 0.75 an
    // output of 1 gives about 0.29 instead of 0.75.
    return k * y * (1.0f - 0.82f * std::exp(-y * y / 3.5f));
}

}  // namespace

// [SECTION] The live measurement (progress, suggest, summarize)

float AssistAnalysis::progress() const {
    // A long enough quiet run sets readiness to 0 at once, although older signal frames may still
    // be in the queue. Otherwise 14 signal frames give 0.5.
    if (quiet_frames_ > kAssistQuietFramesAllowed) {
        return 0.0f;
    }
    return std::min(
        static_cast<float>(signal_frames(frames_)) / static_cast<float>(kAssistSignalFramesNeeded),
        1.0f);
}

// Condenses the held signal frames into the same kind of spectrum, loudness and peak figures that
// a loaded track provides, then hands them to suggest_from_measurements. Quiet frames are left out
// of every sum, so pauses pull down neither the loudness nor the band averages.
std::optional<AssistSuggestion> AssistAnalysis::suggest() const {
    // 1. Ready?
    if (quiet_frames_ > kAssistQuietFramesAllowed ||
        signal_frames(frames_) < kAssistSignalFramesNeeded) {
        return std::nullopt;
    }

    // 2. Sums over the signal frames, oldest first.
    std::array<std::array<double, 3>, kStereoBandCount> bands{};
    double sum_ll = 0.0;
    double sum_rr = 0.0;
    double sum_lr = 0.0;
    double energy = 0.0;
    double samples = 0.0;
    float largest_peak = 0.0f;
    double n = 0.0;
    LevelHistogram histogram{};
    for (const AssistFrame& frame : frames_) {
        if (!is_signal(frame)) {
            continue;
        }
        for (std::size_t i = 0; i < kStereoBandCount; ++i) {
            bands[i][0] += frame.bands[i].left;
            bands[i][1] += frame.bands[i].right;
            bands[i][2] += frame.bands[i].cross;
        }
        sum_ll += frame.sum_ll;
        sum_rr += frame.sum_rr;
        sum_lr += frame.sum_lr;
        energy += frame.energy;
        samples += frame.samples_counted;
        dsp::raise_ignoring_nan(largest_peak, frame.peak);
        n += 1.0;
        // One entry per signal frame. The 0.8 dB added here is also added to the largest peak
        // below, which keeps the histogram and that peak on the same scale.
        level_histogram_add(histogram, dsp::gain_to_db(frame.peak) + 0.8f);
    }

    // 3. and 5. The averaged bands and the four level bands (mid plus side power).
    StereoSpectrum spectrum;
    std::array<double, kLevelBandCount> level_sums{};
    for (std::size_t i = 0; i < kStereoBandCount; ++i) {
        BandAccumulator& band = spectrum.bands[i];
        // Each frame's bands are already weighted by shares that add up to 1, so dividing by the
        // number of frames gives a plain mean. The readiness test guarantees that n is at least
        // 28.
        band.left = static_cast<float>(bands[i][0] / n);
        band.right = static_cast<float>(bands[i][1] / n);
        band.cross = static_cast<float>(bands[i][2] / n);
        const float f = band_centre_hz(i);
        // By their centre frequencies, bands 0 to 13 fall into group 0, 14 to 26 into group 1, 27
        // to 38 into group 2 and 39 to 47 into group 3.
        const std::size_t group = f < 155.0f ? 0 : f < 950.0f ? 1 : f < 5300.0f ? 2 : 3;
        const float b = (band.left + band.right) * 0.25f;
        const float d = band.cross * 0.5f;
        level_sums[group] += std::max(b + d, 0.0f) + std::max(b - d, 0.0f);
    }
    for (std::size_t g = 0; g < kLevelBandCount; ++g) {
        // The sums are powers, so the root turns them into amplitudes before the conversion to dB,
        // as the peaks already are.
        spectrum.levels[g] = dsp::gain_to_db(static_cast<float>(std::sqrt(level_sums[g])));
    }

    // 4. Correlation, loudness and peaks.
    spectrum.correlation = static_cast<float>(sum_lr / std::max(std::sqrt(sum_ll * sum_rr), 1e-20));
    // Mean K-weighted energy per sample with the usual -0.691 dB loudness offset. Since each
    // signal frame averages more than 1.2e-6, the result stays above about -59.9 and so clears the
    // lower loudness limit of -60 in suggest_from_measurements.
    const auto loudness = static_cast<float>(10.0 * std::log10(energy / samples) - 0.691);
    const float peak = dsp::gain_to_db(largest_peak) + 0.8f;
    const float robust = histogram_peak_level(histogram, loudness, peak);

    // 6. The same path as a loaded track's measurement.
    return suggest_from_measurements(sample_rate_, spectrum, loudness, peak, robust);
}

// Collects the shared sample arrays from the first to the last signal frame. Quiet frames between
// them are included, so the clip plays without gaps, while quiet frames at either end are dropped.
std::optional<AssistClip> AssistAnalysis::summarize() const {
    if (quiet_frames_ > kAssistQuietFramesAllowed ||
        signal_frames(frames_) < kAssistSignalFramesNeeded) {
        return std::nullopt;
    }
    const auto first = std::find_if(frames_.begin(), frames_.end(), is_signal);
    // base() of the reverse search points one past the last signal frame, which makes first and
    // last a half-open range. The readiness test ensures that at least one signal frame exists, so
    // the range is not empty.
    const auto last = std::find_if(frames_.rbegin(), frames_.rend(), is_signal).base();
    AssistClip clip;
    clip.rate = sample_rate_;
    clip.chunk_frames = sample_rate_ / 10;
    clip.chunks.reserve(static_cast<std::size_t>(last - first));
    for (auto frame = first; frame != last; ++frame) {
        // A frame during which capture was switched on or off holds too few samples. One such
        // frame, even a quiet one, rejects the whole clip, because the reader counts on chunks of
        // equal length.
        if (!frame->samples || frame->samples->size() != clip.chunk_frames) {
            return std::nullopt;
        }
        clip.chunks.push_back(frame->samples);
    }
    clip.frames = clip.chunks.size() * clip.chunk_frames;
    return clip;
}

// [SECTION] Profile and network

std::optional<AssistSuggestion> suggest_from_measurements(std::uint32_t rate,
                                                          const StereoSpectrum& spectrum,
                                                          float loudness, float peak,
                                                          float robust_peak) {
    // The loudness and peak ranges are written as negated comparisons so that a NaN fails them
    // too.
    if (rate < kMinTrackRate || rate > kMaxTrackRate || !any_band_audible(spectrum) ||
        !(loudness >= -60.0f && loudness <= 30.0f) || !(peak >= -65.0f && peak <= 36.0f) ||
        !std::isfinite(spectrum.correlation)) {
        return std::nullopt;
    }
    const MidSideBands pairs = mid_side_bands(spectrum);
    // Only checks that the bands are usable; assist_tonal_moves builds the profile again for
    // itself. When it returns tonal 0, the suggestion is still made, since the candidates can work
    // from loudness and peaks alone.
    if (!tonal_profile(pairs)) {
        return std::nullopt;
    }
    const AssistTonalMoves tonal = assist_tonal_moves(spectrum);
    AssistSuggestion s;
    s.tonal = tonal.tonal;
    s.moves = tonal.moves;
    s.rate = rate;
    s.mid_side = pairs;
    s.loudness = loudness;
    s.peak = peak;
    // Keeping the robust peak at or below the peak means p - r in assist_candidate_patch is not
    // negative for suggestions made here, so the peak allowances there do not fall below their
    // base values.
    s.robust_peak = std::isfinite(robust_peak) ? std::min(peak, robust_peak) : peak;
    return s;
}

// With left and right as powers and cross as their product, b + d is the power of (L + R)/2 and b
// - d that of (L - R)/2. Powers of 4 and 4 with a cross of 4 give mid 4 and side 0. The floor at 0
// removes small negative results from rounding.
MidSideBands mid_side_bands(const StereoSpectrum& spectrum) {
    MidSideBands out{};
    for (std::size_t i = 0; i < kStereoBandCount; ++i) {
        const BandAccumulator& band = spectrum.bands[i];
        const float b = (band.left + band.right) * 0.25f;
        const float d = band.cross * 0.5f;
        out[i] = {std::max(b + d, 0.0f), std::max(b - d, 0.0f)};
    }
    return out;
}

// Adds the 48 bands into 16 groups for the tonal shape and into three regions for the side ratios,
// in one pass. A single invalid band rejects the whole profile instead of being skipped.
std::optional<TonalProfile> tonal_profile(const MidSideBands& pairs) {
    std::array<double, 16> groups{};
    std::array<double, 3> region_mid{};
    std::array<double, 3> region_side{};
    double total_mid = 0.0;
    double total_side = 0.0;
    for (std::size_t j = 0; j < kStereoBandCount; ++j) {
        const float mid = pairs[j].mid;
        const float side = pairs[j].side;
        // -0 passes; NaN fails both comparisons.
        if (!(mid >= 0.0f) || !(side >= 0.0f) || !std::isfinite(mid) || !std::isfinite(side)) {
            return std::nullopt;
        }
        groups[j / 3] += static_cast<double>(mid) + side;
        const std::size_t region = j < 15 ? 0 : j < 32 ? 1 : 2;
        region_mid[region] += mid;
        region_side[region] += side;
        total_mid += mid;
        total_side += side;
    }
    const double total = total_mid + total_side;
    if (!std::isfinite(total) || total < 1e-8) {
        return std::nullopt;
    }

    TonalProfile p;
    std::array<double, 16> raw{};
    double z = 0.0;
    for (std::size_t g = 0; g < 16; ++g) {
        // The floor of 1e-6 puts an empty group at -60 dB relative to the total and keeps the
        // logarithm finite.
        raw[g] = 10.0 * std::log10(std::max(groups[g] / total, 1e-6));
        if (g >= 2 && g <= 13) {
            z += raw[g];
        }
        if (groups[g] > 1.2e-4 * total) {
            ++p.active;
        }
    }
    // Twelve groups, 2 to 13, went into the sum. Subtracting their mean leaves only the shape, so
    // the same mix played louder gives the same levels.
    z /= 12.0;
    for (std::size_t g = 0; g < 16; ++g) {
        p.levels[g] = static_cast<float>(raw[g] - z);
    }
    // A tiny share of the total on both sides of the ratio avoids a division by zero. A region
    // with mid power but no side normally ends at the -48 dB clamp, whereas a region with no power
    // at all gives u/u and so reads 0 dB.
    const double u = total * 1e-9;
    const auto ratio = [u](double side, double mid) {
        return static_cast<float>(
            std::clamp(10.0 * std::log10((side + u) / (mid + u)), -48.0, 12.0));
    };
    p.side_low = ratio(region_side[0], region_mid[0]);
    p.side_mid = ratio(region_side[1], region_mid[1]);
    p.side_high = ratio(region_side[2], region_mid[2]);
    p.side_all = ratio(total_side, total_mid);
    return p;
}

namespace {

// Fourteen profile levels plus four side ratios. Each hidden weight row has one entry more, its
// bias, at index kInputs.
constexpr std::size_t kInputs = 18;

// z = (x + a)·s: the inputs measured against the typical profile (-a is its mean, 1/s its
// spread).
constexpr std::array<float, kInputs> kStandardA = {
    3.08203125f,  -9.1953125f,  -7.74609375f, -6.99609375f, -5.6171875f, -3.36328125f,
    -1.55859375f, 1.34375f,     3.87890625f,  5.38671875f,  6.01171875f, 8.19921875f,
    9.65234375f,  11.03515625f, 24.05859375f, 12.0546875f,  10.40625f,   15.984375f};
constexpr std::array<float, kInputs> kStandardS = {
    0.112060546875f, 0.256591796875f, 0.287353515625f, 0.357421875f,    0.382080078125f,
    0.32177734375f,  0.30810546875f,  0.36474609375f,  0.410400390625f, 0.396728515625f,
    0.345947265625f, 0.315673828125f, 0.266845703125f, 0.201416015625f, 0.0927734375f,
    0.10009765625f,  0.096435546875f, 0.10595703125f};

// Takes groups 1 to 14 and leaves out the outermost two, 0 and 15. The order has to match
// kStandardA, kStandardS and the columns of the hidden weights, so a change here needs changes in
// all of them.
std::array<float, kInputs> model_inputs(const TonalProfile& p) {
    std::array<float, kInputs> x{};
    for (std::size_t i = 0; i < 14; ++i) {
        x[i] = p.levels[i + 1];
    }
    x[14] = p.side_low;
    x[15] = p.side_mid;
    x[16] = p.side_high;
    x[17] = p.side_all;
    return x;
}

}  // namespace

const AssistWeights& assist_weights() {
    static constexpr AssistWeights kWeights{kAssistHiddenWeights, kAssistOutputWeights};
    return kWeights;
}

// Judges how far the profile lies from the typical one, gives up if that distance is too great,
// and otherwise runs one tanh layer and one linear layer. The confidence is only returned; the
// caller scales the moves by it.
std::optional<AssistModelOutput> assist_model(const TonalProfile& profile,
                                              const AssistWeights& weights) {
    // 1. Standardise.
    std::array<float, kInputs> x = model_inputs(profile);
    for (std::size_t i = 0; i < kInputs; ++i) {
        // A group 1 level of 0 dB becomes 3.082 · 0.112, about 0.35 spreads above the mean.
        x[i] = (x[i] + kStandardA[i]) * kStandardS[i];
    }

    // 2. Confidence from the 14 profile values before clamping; a NaN term is left out.
    float squares = 0.0f;
    float largest = 0.0f;
    float jaggedness = 0.0f;
    for (std::size_t i = 0; i < 14; ++i) {
        squares += x[i] * x[i];
        dsp::raise_ignoring_nan(largest, std::fabs(x[i]));
        if (i >= 1 && i <= 12) {
            // The second difference is 0 on a straight slope and grows with zigzags between
            // neighbours: the values 0, 1, 0 add 2. The twelve inner positions give the divisor
            // used below.
            jaggedness += std::fabs(x[i - 1] - 2.0f * x[i] + x[i + 1]);
        }
    }
    // Each term falls from 1 to 0 as its measure grows: the root mean square from 1.3 to 2.45, the
    // largest deviation from 2.8 to 4.8, the mean jaggedness from 2.05 to 3.15.
    const std::array<float, 3> terms = {(2.45f - std::sqrt(squares / 14.0f)) / 1.15f,
                                        (4.8f - largest) * 0.5f,
                                        (3.15f - jaggedness / 12.0f) / 1.1f};
    float c = std::numeric_limits<float>::infinity();
    // The weakest term decides, so one bad measure cannot be balanced by two good ones.
    for (const float t : terms) {
        if (!std::isnan(t)) {
            c = std::min(c, t);
        }
    }
    c = std::isfinite(c) ? clamp01(c) : 0.0f;
    if (!(c > 0.0f)) {
        return std::nullopt;
    }

    // 3. to 5. Clamp, then the two layers in Q12.
    for (float& v : x) {
        // Clamping comes after the confidence, which has to see the true distances. From here on
        // an outlier can push the network no further than 3.5 spreads.
        v = std::clamp(v, -3.5f, 3.5f);
    }
    std::array<double, 24> h{};
    for (std::size_t k = 0; k < h.size(); ++k) {
        const auto& row = weights.hidden[k];
        double sum = row[kInputs];
        for (std::size_t j = 0; j < kInputs; ++j) {
            sum += row[j] * static_cast<double>(x[j]);
        }
        // 4096 stands for 1.0 in Q12. The bias is on the same scale, so it is added before the
        // division.
        h[k] = std::tanh(sum / 4096.0);
    }
    AssistModelOutput out;
    out.confidence = c;
    for (std::size_t m = 0; m < out.y.size(); ++m) {
        const auto& row = weights.output[m];
        double sum = row[h.size()];
        for (std::size_t k = 0; k < h.size(); ++k) {
            sum += row[k] * h[k];
        }
        // The output layer has no tanh and is scaled by 4, so a weight of 1024 on a hidden value
        // of 1 adds 1.0.
        out.y[m] = static_cast<float>(4.0 * sum / 4096.0);
    }
    return out;
}

// Runs the network on the spectrum's profile and turns its raw outputs into dB moves, held back by
// how full the spectrum is, by the model's confidence and by the amount of side signal. Every
// early return gives tonal 0, which tells the candidates to start from the default patch.
AssistTonalMoves assist_tonal_moves(const StereoSpectrum& spectrum, const AssistWeights& weights) {
    const std::optional<TonalProfile> p = tonal_profile(mid_side_bands(spectrum));
    if (!p || !any_band_audible(spectrum) || p->active < 9 ||
        !std::isfinite(spectrum.correlation)) {
        return {};
    }
    const std::array<float, kInputs> inputs = model_inputs(*p);
    if (!std::all_of(inputs.begin(), inputs.end(), [](float v) { return std::isfinite(v); })) {
        return {};
    }
    const std::optional<AssistModelOutput> model = assist_model(*p, weights);
    if (!model) {
        return {};
    }

    // Nine active groups, the fewest accepted above, give 1/6 and fourteen give 1.
    const float a = clamp01((static_cast<float>(p->active) - 8.0f) / 6.0f);
    // Runs from 0 at -34 dB of side to 1 at -19 dB. Through w, nearly mono material still receives
    // 28 percent of the tone moves.
    const float b = clamp01((p->side_all + 34.0f) / 15.0f);
    const float w = 0.72f * b + 0.28f;
    const float k = a * model->confidence;

    // A boost is only allowed where there is content to boost: groups of Bass, Body, Presence,
    // Air.
    constexpr std::array<std::array<std::size_t, 2>, 4> kMoveGroups = {
        {{2, 4}, {5, 7}, {9, 12}, {13, 15}}};
    AssistTonalMoves out;
    out.tonal = 1;
    float length_sq = 0.0f;
    for (std::size_t m = 0; m < 4; ++m) {
        const float y = model->y[m];
        float gate = 1.0f;
        if (y > 0.0f) {
            const auto [first, last] = kMoveGroups[m];
            const float top =
                *std::max_element(p->levels.begin() + first, p->levels.begin() + last + 1);
            // Uses the loudest group in the move's range: at -29 dB or below the boost vanishes,
            // at -22 dB it is halved, from -15 dB it passes whole. Cuts keep a gate of 1.
            gate = clamp01((top + 29.0f) / 14.0f);
        }
        out.moves[m] = std::clamp(shaped(y, 0.75f), -2.5f, 2.5f) * k * gate * w;
        length_sq += out.moves[m] * out.moves[m];
    }
    const float length = std::sqrt(length_sq);
    // Limits the four tone moves together and keeps their proportions. Four moves of 2 dB have
    // length 4, so each is scaled by 0.625 to 1.25 dB.
    if (length > 2.5f) {
        for (std::size_t m = 0; m < 4; ++m) {
            out.moves[m] *= 2.5f / length;
        }
    }
    // Below -31 dB of side the width move stays 0. At that edge b is 0.2, so the move starts out
    // small.
    if (p->side_all >= -31.0f) {
        // No widening of nearly uncorrelated material.
        const float widest = spectrum.correlation > 0.2f ? 1.7f : 0.0f;
        out.moves[4] = std::clamp(shaped(model->y[4], 0.7f), -1.65f, widest) * k * b;
    }
    return out;
}

// [SECTION] Candidates

dsp::Patch tonal_base_patch(const AssistMoves& moves) {
    dsp::Patch patch;
    constexpr std::array<std::size_t, 4> kToneIds = {id::kBass, id::kBody, id::kPresence, id::kAir};
    for (std::size_t m = 0; m < kToneIds.size(); ++m) {
        patch.set_plain(kToneIds[m], clamp_finite(moves[m], -8.0f, 8.0f, 0.0f));
    }
    // A width move of 0 dB gives 100 percent and 1.7 dB about 122 percent; NaN falls back to 100.
    patch.set_plain(id::kWidth,
                    clamp_finite(100.0f * std::pow(10.0f, moves[4] / 20.0f), 0.0f, 200.0f, 100.0f));
    // assist_candidate_patch switches the limiter on again once it has worked out the gain.
    patch.set_plain(id::kLimiterEnabled, 0.0f);
    return patch;
}

namespace {

struct KindConstants {
    float target;  // k: the kind's loudness norm against the robust peak
    // Offsets in dB in the order Bass, Body, Presence, Air, the order of kToneIds, added on top of
    // the network's moves.
    std::array<float, 4> tone_offsets;
    float ratio;
};

constexpr std::array<KindConstants, kAssistCandidates> kKinds = {{
    {-12.5f, {0.0f, 0.0f, 0.0f, 0.0f}, 1.6f},
    {-12.0f, {0.65f, 0.9f, 0.0f, -1.5f}, 1.85f},
    {-10.5f, {0.0f, -1.0f, 1.15f, 1.1f}, 2.2f},
}};

// How much the tone and width of `patch` change the loudness of the measured bands, in dB
// (-5..5): a high-pass at 38 Hz and a shelf of about +4 dB above 1.7 kHz weight the bands.
float loudness_change_db(const dsp::Patch& patch, const AssistSuggestion& s) {
    std::array<float, kStereoBandCount> response{};
    for (std::size_t i = 0; i < kStereoBandCount; ++i) {
        response[i] = band_centre_hz(i);
    }
    // The array goes in holding the band centres in Hz and comes back holding the tone gains in
    // dB, which the loop below converts to power factors.
    dsp::tone_response_db(patch, s.rate, response);
    const float width = patch.plain(id::kWidth) / 100.0f;
    double before = 0.0;
    double after = 0.0;
    for (std::size_t i = 0; i < kStereoBandCount; ++i) {
        const double f = band_centre_hz(i);
        const double f2 = f * f;
        const double high_pass = f2 / (f2 + 1444.0);
        const double wk = (1.0 + 1.5 * f2 / (f2 + 2890000.0)) * high_pass * high_pass;
        const double mid = s.mid_side[i].mid;
        const double side = s.mid_side[i].side;
        before += (mid + side) * wk;
        // Width scales the side amplitude, so its power changes by the square. At 200 percent,
        // pure side material gains 6 dB, which the final clamp cuts to 5.
        after += std::pow(10.0, response[i] / 10.0) * (mid + side * width * width) * wk;
    }
    const double ratio = std::max(after / std::max(before, 1e-15), 1e-10);
    return std::clamp(static_cast<float>(10.0 * std::log10(ratio)), -5.0f, 5.0f);
}

}  // namespace

dsp::Patch assist_candidate_patch(const AssistSuggestion& suggestion, std::uint8_t kind,
                                  float input_trim) {
    // This keeps the index into kKinds valid and means the default case of the switch is kind 2.
    kind = std::min<std::uint8_t>(kind, kAssistCandidates - 1);
    const KindConstants& c = kKinds[kind];

    // 1. and 2.
    dsp::Patch patch = suggestion.tonal == 1 ? tonal_base_patch(suggestion.moves) : dsp::Patch{};
    const float trim = clamp_finite(input_trim, -24.0f, 24.0f, 0.0f);
    const float l = suggestion.loudness;
    const float p = suggestion.peak;
    const float r = suggestion.robust_peak;

    // 3. Crest factor: 0 at 5 dB, 1 at 14 dB.
    const float h = clamp01((std::min(32.0f, std::max(0.0f, p - l)) - 5.0f) / 9.0f);
    // 4. How far the robust peak stands above the loudness beyond the kind's norm.
    const float g = std::clamp(r - l + c.target + 1.25f, 0.0f, 5.0f);
    const float gn = g / 5.0f;

    constexpr std::array<std::size_t, 4> kToneIds = {id::kBass, id::kBody, id::kPresence, id::kAir};
    for (std::size_t m = 0; m < kToneIds.size(); ++m) {
        if (c.tone_offsets[m] != 0.0f) {
            const float v = patch.plain(kToneIds[m]) + c.tone_offsets[m];
            patch.set_plain(kToneIds[m], clamp_finite(v, -8.0f, 8.0f, 0.0f));
        }
    }
    patch.set_plain(id::kRatio, c.ratio);
    // These four feed step 8: kc, g · kg and kb (at most 0.5) are dB added to the limiter gain,
    // while ka caps the gain by the mix's peak. ka grows with p - r, so a mix whose highest peaks
    // are rare may be pushed harder.
    float kc = 0.0f;
    float ka = 0.0f;
    float kb = 0.0f;
    float kg = 0.0f;
    switch (kind) {
        case 0:
            patch.set_plain(id::kAttack, 32.0f);
            patch.set_plain(id::kRelease, 165.0f);
            patch.set_plain(id::kCompressionMix, 38.0f * h);
            kc = 0.42f * h;
            ka = std::min(5.0f + 0.65f * (p - r), 9.0f);
            kb = 0.25f * g;
            kg = 0.08f;
            break;
        case 1:
            patch.set_plain(id::kAttack, 16.0f);
            patch.set_plain(id::kRelease, 205.0f);
            patch.set_plain(id::kCompressionMix, 34.0f + 22.0f * h);
            kc = 0.9f;
            ka = std::min(5.5f + 0.75f * (p - r), 9.5f);
            kb = 0.3f + 0.1f * g;
            kg = 0.14f;
            // The hotter the trimmed peak, the less drive: -10 dB gives 14 and 0 dB gives 8,
            // within 6 to 18.
            patch.set_plain(id::kDrive, clamp_finite((trim + p) * -0.6f + 8.0f, 6.0f, 18.0f, 6.0f));
            patch.set_plain(id::kAsymmetry, 68.0f);
            patch.set_plain(id::kSaturationMix, 44.0f);
            break;
        default:
            // For this kind a higher robust peak, through gn, lengthens the attack from 30 to 36
            // and shortens the release from 95 to 63.
            patch.set_plain(id::kAttack, 30.0f + 6.0f * gn);
            patch.set_plain(id::kRelease, 95.0f - 32.0f * gn);
            patch.set_plain(id::kCompressionMix, 37.0f + 23.0f * h - 11.0f * gn);
            kc = 0.85f;
            ka = std::min(6.0f + 0.85f * (p - r), 10.0f);
            kb = 0.2f + 0.12f * g;
            kg = 0.25f;
            patch.set_plain(id::kTransients,
                            clamp_finite(16.0f + 22.0f * h + 17.0f * gn, -100.0f, 100.0f, 0.0f));
            patch.set_plain(id::kBassControl, 22.0f);
            patch.set_plain(id::kLimiterRelease,
                            clamp_finite(68.0f - 32.0f * gn, 8.0f, 800.0f, 100.0f));
            patch.set_plain(id::kHold, clamp_finite(3.0f - 2.0f * gn, 0.0f, 100.0f, 3.0f));
            break;
    }

    // 5. to 7. The level after trim and the new tone, and the compressor's threshold under it.
    const float d = loudness_change_db(patch, suggestion);
    // The tone change has to be known first, so every tone and width value must be set before this
    // point.
    const float level = trim + l + d;
    patch.set_plain(id::kThreshold, clamp_finite(level - 4.0f, -48.0f, 0.0f, -18.0f));

    // 8. The limiter's gain toward the kind's loudness target, within its peak allowance.
    const float q = std::clamp(-20.0f - l, 0.0f, 5.0f);
    const float u = clamp01((l + 42.0f) / 7.0f);
    // For Balanced with loudness -18, peak -4, robust peak -6, no trim and d = 0: g is 0.75 and h
    // is 1, so g1 = 5.5 + 0.42 + 0.06 + 0.19, about 6.17 dB.
    const float g1 = (c.target - level) + kc + g * kg + std::min(kb, 0.5f);
    // The loudness target alone may turn the mix down by no more than 4 dB, plus whatever a
    // positive trim added.
    const float g2 = std::max(-4.0f - std::max(trim, 0.0f), g1);
    // The peak limit is applied after that floor and may go below it. In the example above ka is
    // 6.3, which allows 9.05 dB, so 6.17 stands.
    const float g3 = std::min(ka - 1.25f - p - trim - std::max(d, 0.0f), g2);
    // The gain normally stops at 12 dB. Mixes below -20 LUFS may get up to 5 dB more, but u fades
    // this extra out between -35 and -42 LUFS, and a negative trim rules it out.
    const float top = trim < 0.0f ? 12.0f : 12.0f + q * u;
    patch.set_plain(id::kGain, clamp_finite(std::min(top, g3), -12.0f, 18.0f, 0.0f));

    // 9.
    patch.set_plain(id::kInput, trim);
    patch.set_plain(id::kCeiling, -1.0f);
    patch.set_plain(id::kLimiterEnabled, 1.0f);
    return patch;
}

// [SECTION] Match tone and suggested presets

std::optional<dsp::Patch> match_reference_bands(const StereoSpectrum& mine,
                                                const StereoSpectrum& reference,
                                                const dsp::Patch& base) {
    if (!any_band_audible(mine) || !any_band_audible(reference)) {
        return std::nullopt;
    }
    std::array<float, kLevelBandCount> d{};
    for (std::size_t k = 0; k < kLevelBandCount; ++k) {
        float lower = std::numeric_limits<float>::infinity();
        dsp::lower_ignoring_nan(lower, mine.levels[k]);
        dsp::lower_ignoring_nan(lower, reference.levels[k]);
        // A band that is silent in either spectrum counts as no difference, though it still takes
        // part in the mean.
        d[k] = lower < kAudibleBandDb
                   ? 0.0f
                   : std::clamp(reference.levels[k] - mine.levels[k], -30.0f, 30.0f);
    }
    // Removing the mean makes the match about balance, not level; 0.63 applies about two
    // thirds of the difference.
    const float mean = (d[0] + d[1] + d[2] + d[3]) / 4.0f;
    dsp::Patch patch = base;
    constexpr std::array<std::size_t, 4> kToneIds = {id::kBass, id::kBody, id::kPresence, id::kAir};
    for (std::size_t k = 0; k < kLevelBandCount; ++k) {
        // Differences of 6, 2, 0 and -4 have mean 1 and give 3.15, 0.63, -0.63 and -3.15 dB. These
        // replace the tone values in base and are not added to them. A NaN difference reaches
        // every band through the mean, and all four then become 0.
        patch.set_plain(kToneIds[k], clamp_finite((d[k] - mean) * 0.63f, -4.0f, 4.0f, 0.0f));
    }
    return patch;
}

// The first matching test wins in each of the three choices, and their possible indices do not
// overlap, so the result holds no duplicates. Levels of -20, -24, -28 and -46 dB with a
// correlation of 0.6 give 25, 6 and 48.
std::array<std::uint8_t, 3> suggested_presets(const StereoSpectrum& spectrum) {
    const auto& b = spectrum.levels;
    const float r = spectrum.correlation;
    std::uint8_t first = 0;
    if (!any_band_audible(spectrum)) {
        first = 0;
    } else if (r < 0.05f) {
        first = 24;
    } else if (b[2] > b[1] - 5.0f && b[3] > b[2] - 2.0f) {
        first = 43;
    } else if (b[0] > b[1] + 12.0f || b[1] > b[2] + 10.0f) {
        first = 67;
    } else if (b[3] < b[2] - 15.0f) {
        first = 25;
    }
    const std::uint8_t second = b[0] > b[1] + 5.0f ? 13 : b[1] > b[2] + 6.0f ? 60 : 6;
    const std::uint8_t third = b[2] > b[1] - 3.0f ? 19 : b[0] > b[1] + 4.0f ? 30 : 48;
    return {first, second, third};
}

}  // namespace dizirev::engine
