/*
 * Synthesises the sound effects as 16-bit mono sample arrays from code alone. Track is a float
 * mixing buffer: Tone, Noise and Notes add enveloped generators into it at given start times, and
 * Finish limits, normalises, fades and converts the mix. Makers maps each variant name to a
 * function that builds one Track, and the map is filled once, on first use. SoundTable groups
 * those variant names under slot names, and SynthesiseSound and SoundsXml read from these two
 * tables. Noise comes from a seeded generator, so a given name yields the same samples on every
 * run.
 */
#include "Sounds.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace FreeData {

namespace {

const float kPi = 3.14159265f;

enum Wave { Sine, Square, Saw, Triangle };

// A mono mixing buffer with a few generators.
class Track {
public:
    // The buffer holds seconds times kSampleRate plus one sample, all silent; generators add into
    // it and stop at its end, so anything past it is cut off.
    explicit Track(float seconds) : samples(static_cast<size_t>(seconds * kSampleRate) + 1, 0.0f) {}

    // A tone sweeping exponentially from f0 to f1; amplitude rises over attack
    // seconds and then decays with the time constant decay (0: holds).
    void Tone(float t0, float dur, float f0, float f1, Wave wave, float amp, float attack = 0.005f, float decay = 0,
              float vibratoHz = 0, float vibratoDepth = 0) {
        size_t start = static_cast<size_t>(t0 * kSampleRate);
        size_t n = static_cast<size_t>(dur * kSampleRate);
        float phase = 0;
        // Writing stops at the end of the buffer even if dur runs past it.
        for (size_t i = 0; i < n && start + i < samples.size(); ++i) {
            float t = static_cast<float>(i) / kSampleRate;
            // Frequency glides exponentially: 900 to 90 Hz over 0.6 s passes about 285 Hz at 0.3
            // s. Phase is accumulated in cycles and wrapped to [0, 1), so frequency changes bend
            // the wave without jumps.
            float f = f0 * std::pow(f1 / f0, t / dur);
            // Vibrato scales the frequency by 1 plus depth times a sine; depth 0.22 around 750 Hz
            // swings between 585 and 915 Hz.
            if (vibratoHz > 0) f *= 1.0f + vibratoDepth * std::sin(2 * kPi * vibratoHz * t);
            phase += f / kSampleRate;
            phase -= std::floor(phase);
            float v;
            switch (wave) {
                // Square sits at ±0.7, saw rises from -1 to 1, triangle goes from -1 at phase 0 up
                // to 1 at 0.5 and back, and anything else is a sine.
                case Square: v = phase < 0.5f ? 0.7f : -0.7f; break;
                case Saw: v = 2.0f * phase - 1.0f; break;
                case Triangle: v = 1.0f - 4.0f * std::fabs(phase - 0.5f); break;
                default: v = std::sin(2 * kPi * phase); break;
            }
            samples[start + i] += v * amp * Envelope(t, dur, attack, decay);
        }
    }

    // Filtered white noise; the low-pass cut-off glides from cut0 to cut1 Hz.
    void Noise(float t0, float dur, float amp, float cut0, float cut1, float attack, float decay, uint32_t seed,
               bool highPass = false) {
        size_t start = static_cast<size_t>(t0 * kSampleRate);
        size_t n = static_cast<size_t>(dur * kSampleRate);
        // The same seed gives the same noise; the state then takes one linear congruential step
        // modulo 2^32 per sample.
        uint32_t state = seed * 2654435761u + 12345u;
        float low = 0, low2 = 0;
        for (size_t i = 0; i < n && start + i < samples.size(); ++i) {
            float t = static_cast<float>(i) / kSampleRate;
            state = state * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^23, less 1, give white noise in [-1, 1).
            float white = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
            // The cut-off glides exponentially like Tone's frequency; k is the one-pole smoothing
            // factor for that cut-off, and the two poles in series give a steeper low-pass.
            float cut = cut0 * std::pow(cut1 / cut0, t / dur);
            float k = 1.0f - std::exp(-2 * kPi * cut / kSampleRate);
            low += k * (white - low);
            low2 += k * (low - low2);
            // High-pass output is white minus the low-passed signal; low-pass output is boosted by
            // 1.8.
            float v = highPass ? white - low2 : low2 * 1.8f;
            samples[start + i] += v * amp * Envelope(t, dur, attack, decay);
        }
    }

    // Semitone steps from a base frequency, one note after another.
    void Notes(float t0, float base, const std::vector<int>& steps, float noteLength, Wave wave, float amp,
               float decay = 0.12f) {
        for (size_t k = 0; k < steps.size(); ++k) {
            // Step 12 doubles the frequency; step 7 from 440 gives about 659 Hz. Notes start
            // noteLength apart but each lasts 1.6 times as long, so neighbours overlap and the
            // decay shapes them.
            float f = base * std::pow(2.0f, steps[k] / 12.0f);
            Tone(t0 + noteLength * k, noteLength * 1.6f, f, f, wave, amp, 0.004f, decay);
        }
    }

    // Soft-limits every sample with tanh, then rescales so the loudest one reaches peak; most
    // starts at 1e-6, so a silent track gets a finite gain and stays zero.
    std::vector<int16_t> Finish(float peak = 0.85f) {
        float most = 1e-6f;
        for (float& s : samples) {
            s = std::tanh(s * 1.2f);  // gentle limiting of loud mixes
            most = std::max(most, std::fabs(s));
        }
        float gain = peak / most;
        std::vector<int16_t> out(samples.size());
        // The last 220 samples ramp the gain linearly down, and the final sample gets 1/220 of it.
        const size_t fade = 220;
        for (size_t i = 0; i < samples.size(); ++i) {
            float g = gain;
            if (samples.size() - i < fade) g *= static_cast<float>(samples.size() - i) / fade;
            // Clamped to [-1, 1] and scaled by 32767, so full scale maps to ±32767.
            out[i] = static_cast<int16_t>(std::lround(std::max(-1.0f, std::min(1.0f, samples[i] * g)) * 32767.0f));
        }
        return out;
    }

private:
    // Linear rise over attack, then exponential fall with time constant decay (none when decay is
    // 0), then a linear fade over the last 4 ms of dur. Example: attack 0.005 and decay 0.2 at t
    // 0.205 give exp(-1), about 0.37.
    static float Envelope(float t, float dur, float attack, float decay) {
        float e = attack > 0 && t < attack ? t / attack : 1.0f;
        if (decay > 0 && t > attack) e *= std::exp(-(t - attack) / decay);
        float tail = dur - t;
        if (tail < 0.004f) e *= std::max(0.0f, tail / 0.004f);
        return e;
    }
    std::vector<float> samples;
};

using Maker = std::function<std::vector<int16_t>()>;

// Higher variants run longer and darker. v 0 lasts 0.75 s, with the noise cut-off gliding from
// 3500 to 180 Hz and a sine falling from 75 to 32 Hz. v 3 lasts 1.05 s, starting from 2300 Hz and
// 57 Hz. The short high-passed burst sits only at the start, and seeds differ per variant.
std::vector<int16_t> Explosion(int v) {
    const float len = 0.75f + 0.1f * v;
    Track t(len);
    t.Noise(0, len, 1.0f, 3500.0f - 400.0f * v, 180.0f, 0.002f, 0.16f + 0.03f * v, 10 + v);
    t.Noise(0, 0.06f, 0.5f, 8000, 3000, 0.001f, 0.02f, 20 + v, true);
    t.Tone(0, len * 0.8f, 75.0f - 6.0f * v, 32.0f, Sine, 0.9f, 0.003f, 0.2f);
    return t.Finish();
}

// v % 6 picks one of six patterns, so v 6 would repeat v 0; Makers asks only for 0 to 5.
std::vector<int16_t> Die(int v) {
    Track t(0.7f);
    switch (v % 6) {
        case 0: t.Tone(0, 0.6f, 620, 140, Square, 0.5f, 0.01f, 0.3f, 9, 0.05f); break;
        case 1: t.Notes(0, 660, {0, -3, -7, -12}, 0.12f, Triangle, 0.6f); break;
        case 2:
            t.Noise(0, 0.25f, 0.8f, 1800, 300, 0.002f, 0.08f, 31);
            t.Tone(0.05f, 0.45f, 300, 90, Saw, 0.35f, 0.01f, 0.2f);
            break;
        case 3: t.Tone(0, 0.55f, 900, 200, Sine, 0.6f, 0.005f, 0.25f, 14, 0.08f); break;
        case 4: t.Notes(0, 440, {7, 6, 5, 4, 3, 2, 1, 0}, 0.06f, Square, 0.4f, 0.05f); break;
        default:
            t.Tone(0, 0.3f, 500, 480, Saw, 0.4f, 0.01f, 0.2f, 6, 0.04f);
            t.Tone(0.3f, 0.4f, 380, 300, Saw, 0.4f, 0.01f, 0.2f, 6, 0.04f);
            break;
    }
    return t.Finish();
}

// Length covers every note plus 0.2 s for the last one to ring out; a quieter sine copy one octave
// up starts 10 ms after the main line.
std::vector<int16_t> Pickup(const std::vector<int>& steps, float base, Wave wave, float noteLength) {
    Track t(noteLength * steps.size() + 0.2f);
    t.Notes(0, base, steps, noteLength, wave, 0.55f, 0.08f);
    t.Notes(0.01f, base * 2.0f, steps, noteLength, Sine, 0.15f, 0.06f);
    return t.Finish(0.8f);
}

// The lambda runs on the first call and its map is kept in a function-local static, so later calls
// reuse the same map.
const std::map<std::string, Maker>& Makers() {
    static const std::map<std::string, Maker> makers = [] {
        std::map<std::string, Maker> m;
        m["HOLEIN1"] = [] {
            Track t(0.6f);
            t.Tone(0, 0.6f, 900, 90, Sine, 0.6f, 0.02f, 0, 7, 0.1f);
            t.Noise(0, 0.6f, 0.4f, 3000, 200, 0.05f, 0.3f, 3);
            return t.Finish();
        };
        m["HOLEOUT1"] = [] {
            Track t(0.6f);
            t.Tone(0, 0.6f, 90, 900, Sine, 0.6f, 0.05f, 0.4f, 7, 0.1f);
            t.Noise(0, 0.6f, 0.4f, 200, 3000, 0.1f, 0.3f, 4);
            return t.Finish();
        };
        for (int v = 0; v < 2; ++v)
            m["BOING" + std::to_string(v + 1)] = [v] {
                Track t(0.45f);
                t.Tone(0, 0.45f, 140.0f + 30 * v, 620.0f + 80 * v, Sine, 0.7f, 0.003f, 0.18f, 18, 0.15f);
                t.Tone(0, 0.05f, 90, 60, Sine, 0.6f, 0.001f, 0.02f);
                return t.Finish();
            };
        for (int v = 0; v < 6; ++v) m["DIE" + std::to_string(v + 1)] = [v] { return Die(v); };
        for (int v = 0; v < 4; ++v) m["EXPL" + std::to_string(v + 1)] = [v] { return Explosion(v); };
        for (int v = 0; v < 2; ++v)
            m["DROP" + std::to_string(v + 1)] = [v] {
                Track t(0.15f);
                t.Tone(0, 0.12f, 200.0f + 40 * v, 80, Sine, 0.9f, 0.001f, 0.04f);
                t.Noise(0, 0.012f, 0.5f, 6000, 2000, 0.0005f, 0.004f, 40 + v, true);
                return t.Finish(0.7f);
            };
        for (int v = 0; v < 2; ++v)
            m["KICK" + std::to_string(v + 1)] = [v] {
                Track t(0.25f);
                t.Tone(0, 0.1f, 160, 70, Sine, 0.9f, 0.001f, 0.04f);
                t.Noise(0.02f, 0.22f, 0.5f, 600.0f + 300 * v, 5000, 0.03f, 0.07f, 50 + v);
                return t.Finish();
            };
        for (int v = 0; v < 2; ++v)
            m["KSTOP" + std::to_string(v + 1)] = [v] {
                Track t(0.14f);
                t.Tone(0, 0.12f, 110.0f + 20 * v, 60, Sine, 1.0f, 0.001f, 0.03f);
                t.Noise(0, 0.03f, 0.4f, 2500, 800, 0.001f, 0.01f, 60 + v);
                return t.Finish(0.75f);
            };
        for (int v = 0; v < 2; ++v)
            m["PUNCH" + std::to_string(v + 1)] = [v] {
                Track t(0.22f);
                t.Noise(0, 0.12f, 1.0f, 2200.0f - 500 * v, 500, 0.001f, 0.03f, 70 + v);
                t.Tone(0, 0.15f, 130, 70, Sine, 0.7f, 0.001f, 0.05f);
                t.Tone(0.06f, 0.15f, 500, 1400, Sine, 0.2f, 0.01f, 0.05f);
                return t.Finish();
            };
        m["GRAB1"] = [] {
            Track t(0.18f);
            t.Tone(0, 0.16f, 300, 750, Sine, 0.7f, 0.005f, 0.08f);
            return t.Finish(0.75f);
        };
        for (int v = 0; v < 2; ++v)
            m["JELLY" + std::to_string(v + 1)] = [v] {
                Track t(0.4f);
                t.Tone(0, 0.4f, 230.0f + 60 * v, 260.0f + 60 * v, Sine, 0.7f, 0.002f, 0.14f, 11, 0.25f);
                return t.Finish();
            };
        for (int v = 0; v < 2; ++v)
            m["BOUNCE" + std::to_string(v + 1)] = [v] {
                Track t(0.2f);
                t.Tone(0, 0.18f, 140.0f + 25 * v, 70, Sine, 0.9f, 0.001f, 0.05f);
                t.Tone(0.01f, 0.12f, 400, 650, Triangle, 0.25f, 0.005f, 0.04f);
                return t.Finish(0.75f);
            };
        m["ALARM1"] = [] {
            Track t(1.2f);
            t.Tone(0, 1.2f, 750, 750, Square, 0.45f, 0.02f, 0, 3, 0.22f);
            return t.Finish(0.7f);
        };
        m["HURRY1"] = [] {
            Track t(0.6f);
            // Four 70 ms beeps started 130 ms apart.
            for (int k = 0; k < 4; ++k) t.Tone(0.13f * k, 0.07f, 1046, 1046, Square, 0.5f, 0.002f, 0);
            return t.Finish(0.7f);
        };
        for (int v = 0; v < 2; ++v)
            m["STOMP" + std::to_string(v + 1)] = [v] {
                Track t(0.4f);
                t.Tone(0, 0.35f, 75.0f - 10 * v, 38, Sine, 1.0f, 0.002f, 0.12f);
                t.Noise(0, 0.3f, 0.7f, 700, 150, 0.002f, 0.08f, 80 + v);
                return t.Finish();
            };
        // taunts and arps are captured by copy because these local vectors end when the building
        // lambda returns.
        const std::vector<std::vector<int>> taunts = {
            {0, 4, 7, 12}, {0, 7, 4, 12, 7}, {12, 7, 12, 16}, {0, 3, 7, 10, 12}};
        for (int v = 0; v < 4; ++v)
            m["FRAG" + std::to_string(v + 1)] = [v, taunts] {
                Track t(0.75f);
                t.Notes(0, 392.0f + 40 * v, taunts[v], 0.11f, v % 2 ? Square : Triangle, 0.5f, 0.1f);
                return t.Finish(0.75f);
            };
        for (int v = 0; v < 2; ++v)
            m["OOPS" + std::to_string(v + 1)] = [v] {
                Track t(0.75f);
                t.Tone(0, 0.3f, 330.0f - 30 * v, 310.0f - 30 * v, Saw, 0.45f, 0.02f, 0.3f, 5, 0.03f);
                t.Tone(0.32f, 0.42f, 262.0f - 30 * v, 220.0f - 30 * v, Saw, 0.45f, 0.02f, 0.3f, 5, 0.05f);
                return t.Finish(0.75f);
            };
        for (int v = 0; v < 3; ++v)
            m["POOP" + std::to_string(v + 1)] = [v] {
                Track t(0.2f);
                t.Tone(0, 0.16f, 230.0f + 30 * v, 90, Sine, 0.8f, 0.002f, 0.05f, 30, 0.1f);
                t.Noise(0, 0.08f, 0.4f, 900, 300, 0.002f, 0.03f, 90 + v);
                return t.Finish(0.7f);
            };
        const std::vector<std::vector<int>> arps = {{0, 4, 7, 12},  {0, 5, 9, 12},    {0, 4, 7, 11, 14},
                                                    {0, 7, 12, 16}, {0, 2, 4, 7, 12}, {0, 3, 7, 12, 15}};
        for (int v = 0; v < 6; ++v)
            m["GET" + std::to_string(v + 1)] = [v, arps] {
                // Each GET variant starts one semitone above the last: GET1 at 523 Hz, GET6 at
                // about 698 Hz.
                return Pickup(arps[v], 523.0f * std::pow(2.0f, v / 12.0f), Triangle, 0.06f);
            };
        m["XBOMB1"] = [] { return Pickup({0, 4, 7, 12}, 330, Square, 0.07f); };
        m["XBOMB2"] = [] { return Pickup({0, 7, 12, 19}, 294, Square, 0.07f); };
        m["XFLAME1"] = [] {
            Track t(0.45f);
            t.Notes(0, 440, {0, 4, 7, 12}, 0.07f, Saw, 0.35f);
            t.Noise(0, 0.4f, 0.35f, 800, 6000, 0.05f, 0.15f, 100, true);
            return t.Finish();
        };
        m["XFLAME2"] = [] {
            Track t(0.45f);
            t.Notes(0, 494, {0, 5, 9, 14}, 0.07f, Saw, 0.35f);
            t.Noise(0, 0.4f, 0.3f, 600, 5000, 0.05f, 0.15f, 101, true);
            return t.Finish();
        };
        m["XKICK1"] = [] {
            Track t(0.4f);
            t.Tone(0, 0.1f, 160, 70, Sine, 0.8f, 0.001f, 0.04f);
            t.Notes(0.08f, 523, {0, 7, 12}, 0.07f, Square, 0.4f);
            return t.Finish();
        };
        m["XSKATE1"] = [] {
            Track t(0.4f);
            t.Tone(0, 0.35f, 300, 2400, Triangle, 0.6f, 0.01f, 0.2f);
            return t.Finish(0.75f);
        };
        m["XPUNCH1"] = [] {
            Track t(0.4f);
            t.Noise(0, 0.08f, 0.8f, 2000, 500, 0.001f, 0.03f, 110);
            t.Notes(0.07f, 392, {0, 4, 7}, 0.07f, Square, 0.4f);
            return t.Finish();
        };
        m["XGRAB1"] = [] { return Pickup({0, 12, 7, 19}, 349, Triangle, 0.065f); };
        m["XSPOOG1"] = [] {
            Track t(0.5f);
            for (int k = 0; k < 5; ++k)
                t.Tone(0.07f * k, 0.06f, 200.0f + 60 * k, 120.0f + 60 * k, Sine, 0.6f, 0.001f, 0.03f);
            return t.Finish();
        };
        m["XGOLD1"] = [] {
            Track t(0.7f);
            t.Notes(0, 784, {0, 4, 7, 12, 16, 19, 24}, 0.055f, Sine, 0.5f, 0.15f);
            t.Notes(0.02f, 1568, {0, 4, 7, 12, 16, 19, 24}, 0.055f, Triangle, 0.15f, 0.1f);
            return t.Finish();
        };
        m["XTRIG1"] = [] {
            Track t(0.45f);
            t.Tone(0, 0.05f, 1800, 1800, Square, 0.4f, 0.001f, 0);
            t.Tone(0.1f, 0.05f, 1800, 1800, Square, 0.4f, 0.001f, 0);
            t.Notes(0.2f, 523, {0, 7}, 0.08f, Triangle, 0.5f);
            return t.Finish(0.75f);
        };
        m["XJELLY1"] = [] {
            Track t(0.5f);
            t.Tone(0, 0.45f, 300, 600, Sine, 0.7f, 0.002f, 0.2f, 12, 0.2f);
            return t.Finish();
        };
        m["XEBOLA1"] = [] {
            Track t(0.8f);
            t.Tone(0, 0.75f, 220, 70, Saw, 0.5f, 0.01f, 0.35f, 17, 0.08f);
            // The two saws start 13 Hz apart and beat against each other.
            t.Tone(0, 0.75f, 233, 74, Saw, 0.4f, 0.01f, 0.35f, 13, 0.08f);
            return t.Finish();
        };
        for (int v = 0; v < 3; ++v)
            m["SICK" + std::to_string(v + 1)] = [v] {
                Track t(0.6f);
                t.Notes(0, 523.0f - 40 * v, {0, -1, -5, -6, -11}, 0.08f, Square, 0.4f);
                t.Tone(0, 0.55f, 150, 130, Saw, 0.15f, 0.05f, 0.3f, 7, 0.06f);
                return t.Finish();
            };
        m["DAUTO1"] = [] {
            Track t(0.5f);
            for (int k = 0; k < 4; ++k) t.Tone(0.1f * k, 0.09f, 260, 110, Sine, 0.7f, 0.002f, 0.03f);
            return t.Finish();
        };
        m["DFUSE1"] = [] {
            Track t(0.5f);
            // Eight high-passed 20 ms clicks, 55 ms apart, each with its own seed.
            for (int k = 0; k < 8; ++k) t.Noise(0.055f * k, 0.02f, 0.8f, 5000, 3000, 0.001f, 0.005f, 120 + k, true);
            return t.Finish(0.7f);
        };
        m["DFLAME1"] = [] {
            Track t(0.5f);
            t.Noise(0, 0.45f, 0.8f, 5000, 300, 0.01f, 0.15f, 130, true);
            t.Tone(0, 0.4f, 700, 200, Sine, 0.3f, 0.01f, 0.15f);
            return t.Finish();
        };
        m["DREV1"] = [] {
            Track t(0.6f);
            // A 900 to 300 Hz fall, then the same glide reversed, back to back.
            t.Tone(0, 0.3f, 900, 300, Triangle, 0.6f, 0.005f, 0);
            t.Tone(0.3f, 0.3f, 300, 900, Triangle, 0.6f, 0.005f, 0);
            return t.Finish(0.75f);
        };
        m["DSLOW1"] = [] {
            Track t(0.8f);
            t.Notes(0, 330, {0, -2, -4, -7}, 0.18f, Sine, 0.6f, 0.2f);
            return t.Finish();
        };
        m["DFAST1"] = [] {
            Track t(0.45f);
            t.Notes(0, 523, {0, 2, 4, 5, 7, 9, 11, 12, 14, 16}, 0.035f, Square, 0.4f, 0.04f);
            return t.Finish();
        };
        m["DNOBOMB1"] = [] {
            Track t(0.45f);
            // A 50 Hz vibrato of depth 0.1 swings the low square tone 10% above and below its 110
            // to 100 Hz glide.
            t.Tone(0, 0.4f, 110, 100, Square, 0.5f, 0.005f, 0, 50, 0.1f);
            return t.Finish(0.7f);
        };
        m["DSWAP1"] = [] {
            Track t(0.45f);
            t.Notes(0, 440, {0, 7, 0, 7}, 0.1f, Triangle, 0.5f);
            return t.Finish();
        };
        m["DINVIS1"] = [] {
            Track t(0.8f);
            for (int k = 0; k < 6; ++k)
                t.Tone(0.1f * k, 0.2f, 1500.0f - 120 * k, 1700.0f - 120 * k, Sine, 0.3f, 0.01f, 0.08f);
            return t.Finish(0.7f);
        };
        m[kCheatSound] = [] {
            Track t(1.3f);
            t.Notes(0, 392, {0, 0, 0, 4, 7, 4, 7, 12}, 0.12f, Square, 0.35f, 0.15f);
            t.Notes(0, 196, {0, 0, 0, 4, 7, 4, 7, 12}, 0.12f, Triangle, 0.35f, 0.15f);
            return t.Finish();
        };
        return m;
    }();
    return makers;
}

}  // namespace

// Every variant name here needs a Makers entry, or SynthesiseSound returns no samples for it.
const std::vector<SoundSlotVariants>& SoundTable() {
    static const std::vector<SoundSlotVariants> table = {
        {"holein", {"HOLEIN1"}},
        {"holeout", {"HOLEOUT1"}},
        {"trampoline", {"BOING1", "BOING2"}},
        {"die", {"DIE1", "DIE2", "DIE3", "DIE4", "DIE5", "DIE6"}},
        {"explode", {"EXPL1", "EXPL2", "EXPL3", "EXPL4"}},
        {"drop", {"DROP1", "DROP2"}},
        {"kick", {"KICK1", "KICK2"}},
        {"kick_stop", {"KSTOP1", "KSTOP2"}},
        {"punch", {"PUNCH1", "PUNCH2"}},
        {"grab", {"GRAB1"}},
        {"jelly", {"JELLY1", "JELLY2"}},
        {"bounce", {"BOUNCE1", "BOUNCE2"}},
        {"alarm", {"ALARM1"}},
        {"hurry", {"HURRY1"}},
        {"stomp", {"STOMP1", "STOMP2"}},
        {"frag", {"FRAG1", "FRAG2", "FRAG3", "FRAG4"}},
        {"suicide", {"OOPS1", "OOPS2"}},
        {"poops", {"POOP1", "POOP2", "POOP3"}},
        {"extra", {"GET1", "GET2", "GET3", "GET4", "GET5", "GET6"}},
        {"extra_bomb", {"XBOMB1", "XBOMB2"}},
        {"extra_flame", {"XFLAME1", "XFLAME2"}},
        {"extra_kicker", {"XKICK1"}},
        {"extra_speedup", {"XSKATE1"}},
        {"extra_punch", {"XPUNCH1"}},
        {"extra_grab", {"XGRAB1"}},
        {"extra_spooger", {"XSPOOG1"}},
        {"extra_golden", {"XGOLD1"}},
        {"extra_trigger", {"XTRIG1"}},
        {"extra_jelly", {"XJELLY1"}},
        {"disease", {"SICK1", "SICK2", "SICK3"}},
        {"disease_autolay", {"DAUTO1"}},
        {"disease_shortfuse", {"DFUSE1"}},
        {"disease_shortflame", {"DFLAME1"}},
        {"disease_reversed", {"DREV1"}},
        {"disease_slow", {"DSLOW1"}},
        {"disease_fast", {"DFAST1"}},
        {"disease_nobombs", {"DNOBOMB1"}},
        {"disease_swap", {"DSWAP1"}},
        {"disease_invisible", {"DINVIS1"}},
        {"extra_ebola", {"XEBOLA1"}},
    };
    return table;
}

// An unknown name gives an empty vector; otherwise the maker runs on each call and builds the
// sound anew.
std::vector<int16_t> SynthesiseSound(const std::string& name) {
    auto it = Makers().find(name);
    return it == Makers().end() ? std::vector<int16_t>() : it->second();
}

// Writes one element per variant, named after its slot (e.g. <die value="DIE1"/>), in table order,
// with the values inserted as they are.
std::string SoundsXml() {
    std::string xml =
        "<?xml version=\"1.0\"?>\n<!-- Sound slots and their variants (DATA/SOUND/<value>.RSS). -->\n<sounds>\n";
    for (const SoundSlotVariants& slot : SoundTable())
        for (const char* v : slot.variants) xml += std::string("  <") + slot.element + " value=\"" + v + "\"/>\n";
    xml += "</sounds>\n";
    return xml;
}

}  // namespace FreeData
