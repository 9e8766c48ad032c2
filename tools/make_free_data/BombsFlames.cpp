// The three bombs (ticking, jelly, remote) and the nine flame pieces.
#include <cmath>

#include "DataSet.h"
#include "DetMath.h"
#include "PlayerArt.h"

namespace FreeData {

namespace {

const float kPi = 3.14159265f;

// Paints one frame on a canvas with 3x3 samples per pixel, reduces it with Resolve and packs it
// with ToPicture16. outline decides whether ToPicture16 puts a rim around the silhouette; the
// flame pieces pass false.
Picture16 Render(int w, int h, const std::function<void(Canvas&)>& draw, bool outline = true) {
    Canvas cv(w, h, 3);
    draw(cv);
    ToPictureOptions options;
    options.autoOutline = outline;
    return ToPicture16(cv.Resolve(), w, h, options);
}

const int kBombSize = 48;

Picture16 BombFrame(int i) {
    return Render(kBombSize, kBombSize, [&](Canvas& cv) {
        // The bomb swells once per eight-frame loop. 1 - cos is 0 at i=0 and 2 at i=4, so the
        // radius goes from 12.5 up to 12.5 * 1.09 = 13.625 and back.
        float swell = 1.0f + 0.045f * (1.0f - Cos(2 * kPi * i / 8));
        DrawBombBody(cv, 23.0f, 28.0f, 12.5f * swell, MakeRgb(44, 44, 72), i / 8.0f, true);
    });
}

Picture16 JellyFrame(int i) {
    // Squash and stretch about the point (23, 41). Translating there, scaling and translating back
    // keeps that point fixed. At i=2, w=1 and the scale is 1.12 wide by 0.88 tall; at i=6 it is
    // the reverse.
    return Render(kBombSize, kBombSize, [&](Canvas& cv) {
        float w = Sin(2 * kPi * i / 8);
        cv.Translate(23.0f, 41.0f);
        cv.Scale(1.0f + 0.12f * w, 1.0f - 0.12f * w);
        cv.Translate(-23.0f, -41.0f);
        DrawBombBody(cv, 23.0f, 28.0f, 12.5f, MakeRgb(150, 70, 215), i / 8.0f, true);
        // Wobbly jelly shine.
        Paint shine = Flat(MakeRgb(230, 200, 255));
        // The transform above still applies here, so the shine is squashed with the body. Its
        // first end also moves by w, so it drifts against the body as well.
        cv.Capsule(15.0f, 33.0f + w, 19.0f, 36.5f, 1.0f, 1.0f, shine, 0);
    });
}

Picture16 TriggerFrame(int i) {
    return Render(kBombSize, kBombSize, [&](Canvas& cv) {
        DrawBombBody(cv, 23.0f, 28.0f, 12.5f, MakeRgb(58, 62, 80), 0, false);
        // Metal band with rivets.
        cv.Box(11.0f, 26.0f, 24.0f, 4.5f, Ball(MakeRgb(170, 175, 190)), 0.8f, 1.5f);
        // Three rivets across the band, at x = 15, 23 and 31.
        for (int k = 0; k < 3; ++k) cv.Circle(15.0f + 8.0f * k, 28.2f, 0.9f, Flat(MakeRgb(90, 90, 100)), 0);
        // Receiver with an antenna and a blinking light.
        cv.Box(18.5f, 11.0f, 9.0f, 6.0f, Ball(MakeRgb(120, 125, 140)), 0.9f, 1.0f);
        cv.Capsule(25.5f, 11.0f, 30.0f, 3.5f, 0.6f, 0.6f, Flat(MakeRgb(60, 60, 70)), 0.5f);
        cv.Circle(30.0f, 3.5f, 1.3f, Flat(MakeRgb(60, 60, 70)), 0.5f);
        // The light is on in frames 0, 1, 4 and 5, so it blinks twice per eight-frame loop. When
        // on, the bulb gets the gloss highlight and a four-point glint.
        bool on = i % 4 < 2;
        cv.Circle(21.5f, 14.0f, 2.0f, Ball(on ? MakeRgb(255, 60, 50) : MakeRgb(110, 30, 30), false, on), 0.6f);
        if (on) cv.Star(21.5f, 14.0f, 5.0f, 1.5f, 4, 0.4f, Flat(MakeRgb(255, 190, 170)), 0);
    });
}

// Flame pieces: a band along the arm, with a wobble that repeats every cell so
// neighbouring pieces always meet.
enum Piece { Centre, MidUp, MidDown, MidLeft, MidRight, EndUp, EndDown, EndLeft, EndRight };

// Flame size for each of the five frames, peaking at frame 2. It scales the band half-widths, the
// centre disc radius and the tip length, so a frame index must be 0..4.
const float kIntensity[5] = {0.55f, 0.9f, 1.0f, 0.82f, 0.58f};

float Wobble(float s, float period, float phase) {
    // Width factor along an arm. Both sines repeat after one period, so the value at s=0 equals
    // the value at s=period, and it stays within 1 ± 0.16.
    return 1.0f + 0.10f * Sin(2 * kPi * s / period + phase) + 0.06f * Sin(4 * kPi * s / period - 1.7f * phase);
}

// Heat of the flame at (x, y) of a 40 x 36 cell: above 0 inside, 1 at the core.
float Heat(Piece piece, float x, float y, float I, float phase) {
    // At full intensity the half-width is 13 across a horizontal band and 14.5 across a vertical
    // one. Heat is 1 on the centre line (y=18 or x=20) and falls linearly to 0 at the wobbled
    // half-width. For example, with I=1 and wobble 1, y=24.5 gives 1 - 6.5/13 = 0.5.
    const float hx = 13.0f * I, hy = 14.5f * I;
    auto horizontal = [&](float taper) {
        // The added 1e-3 keeps the divisor above zero when the taper reaches 0. The band then
        // shrinks to a sliver instead of dividing by zero.
        return 1.0f - std::fabs(y - 18.0f) / (hx * Wobble(x, 40.0f, phase) * taper + 1e-3f);
    };
    auto vertical = [&](float taper) {
        return 1.0f - std::fabs(x - 20.0f) / (hy * Wobble(y, 36.0f, phase + 1.1f) * taper + 1e-3f);
    };
    // Taper towards the tip of an end piece: s runs from the joining edge.
    auto taper = [&](float s, float length) {
        // The arm keeps full width for the first 35% of its length, then narrows along a quarter
        // ellipse to 0 at s = length. With length 34: start = 11.9, so at s=23, u = 11.1/22.1 ≈
        // 0.50 and the taper ≈ 0.87.
        float start = length * 0.35f;
        if (s <= start) return 1.0f;
        float u = (s - start) / (length - start);
        return u >= 1 ? 0.0f : std::sqrt(1 - u * u);
    };
    // The tip is at 34 for I=1 and 29.5 for I=0.55, measured from the joining edge. Past the tip
    // the heat is negative and nothing is painted.
    const float tip = 24.0f + 10.0f * I;
    switch (piece) {
        case Centre: {
            float disc = 1.0f - std::sqrt((x - 20) * (x - 20) + (y - 18) * (y - 18)) / (16.5f * I);
            return std::max(disc, std::max(horizontal(1), vertical(1)));
        }
        case MidLeft:
        case MidRight: return horizontal(1);
        case MidUp:
        case MidDown: return vertical(1);
        case EndRight: return horizontal(taper(x, tip));
        // s is measured from the edge the piece joins. EndRight joins at x=0 with its tip to the
        // right; EndLeft measures from x=40 so its tip points left.
        case EndLeft: return horizontal(taper(40.0f - x, tip));
        case EndDown: return vertical(taper(y, tip));
        default: return vertical(taper(36.0f - y, tip));  // EndUp: joins below, tip at the top
    }
}

// v runs from red through orange, yellow and pale to white, with breaks at 0.22, 0.48 and 0.72;
// white is reached at 0.92 and held. age then moves the colour up to halfway towards red: Mix(c,
// Mix(c, red, 0.5), age) moves it 0.5 * age of the way, so age 0.7 moves it 35%.
Rgb FlameColour(float v, float age) {
    const Rgb red = MakeRgb(196, 36, 8), orange = MakeRgb(244, 104, 14), yellow = MakeRgb(255, 196, 40),
              pale = MakeRgb(255, 238, 120), white = MakeRgb(255, 255, 232);
    Rgb c;
    if (v < 0.22f)
        c = Mix(red, orange, v / 0.22f);
    else if (v < 0.48f)
        c = Mix(orange, yellow, (v - 0.22f) / 0.26f);
    else if (v < 0.72f)
        c = Mix(yellow, pale, (v - 0.48f) / 0.24f);
    else
        c = Mix(pale, white, std::min(1.0f, (v - 0.72f) / 0.2f));
    // Dying flames burn redder.
    return Mix(c, Mix(c, red, 0.5f), age);
}

Picture16 FlameFrame(Piece piece, int i) {
    // No auto outline here, so flame edges get no dark rim where pieces meet.
    return Render(
        40, 36,
        [&](Canvas& cv) {
            float I = kIntensity[i];
            // phase changes with both the frame and the piece, so each frame and each piece gets
            // its own wobble and ripple.
            float phase = 1.3f * i + 0.7f * static_cast<int>(piece);
            // Frames 0 to 2 have age 0, frame 3 has 0.35 and frame 4 has 0.7, so the last two
            // frames redden as they shrink.
            float age = i >= 3 ? 0.35f * (i - 2) : 0.0f;
            cv.Shade(0, 0, 40, 36, [&](float x, float y, Rgb& out) {
                float v = Heat(piece, x, y, I, phase);
                // The product of two sines adds a ripple of at most ±0.07. It shifts the colour
                // and roughens the edge where Heat is near 0.
                v += 0.07f * Sin(0.9f * x + 0.6f * y + 2.0f * phase) * Sin(0.5f * y - 0.8f * x + phase);
                // Returning false leaves the sample uncovered, so it stays transparent after
                // Resolve.
                if (v <= 0) return false;
                out = FlameColour(v, age);
                return true;
            });
        },
        false);
}

}  // namespace

// Appends twelve containers to out. First come three eight-frame bomb animations, then one
// five-frame container for each of the nine flame pieces, in the order of pieces. Frame names are
// formatted from the index.
void AddBombFlameContainers(std::vector<ContainerPlan>& out) {
    ContainerPlan bomb, jelly, trigger;
    bomb.fileName = "BOMB.ANI";
    jelly.fileName = "BOMBJLY.ANI";
    trigger.fileName = "BOMBTRG.ANI";
    for (int i = 0; i < 8; ++i) {
        bomb.frames.push_back({Name("BOMB%02d.TGA", i), BombFrame(i)});
        jelly.frames.push_back({Name("JELLY%02d.TGA", i), JellyFrame(i)});
        trigger.frames.push_back({Name("TRIGB%02d.TGA", i), TriggerFrame(i)});
    }
    out.push_back(bomb);
    out.push_back(jelly);
    out.push_back(trigger);

    struct PieceName {
        Piece piece;
        const char* file;
        const char* frame;
    };
    const PieceName pieces[] = {
        {Centre, "FLCEN.ANI", "FLCEN%02d.TGA"},     {MidUp, "FLMIDN.ANI", "FLMIDN%02d.TGA"},
        {MidDown, "FLMIDS.ANI", "FLMIDS%02d.TGA"},  {MidLeft, "FLMIDW.ANI", "FLMIDW%02d.TGA"},
        {MidRight, "FLMIDE.ANI", "FLMIDE%02d.TGA"}, {EndUp, "FLENDN.ANI", "FLENDN%02d.TGA"},
        {EndDown, "FLENDS.ANI", "FLENDS%02d.TGA"},  {EndLeft, "FLENDW.ANI", "FLENDW%02d.TGA"},
        {EndRight, "FLENDE.ANI", "FLENDE%02d.TGA"},
    };
    for (const PieceName& p : pieces) {
        ContainerPlan plan;
        plan.fileName = p.file;
        // Only the centre piece is marked asSequence.
        plan.asSequence = p.piece == Centre;
        for (int i = 0; i < 5; ++i) plan.frames.push_back({Name(p.frame, i), FlameFrame(p.piece, i)});
        out.push_back(plan);
    }
}

}  // namespace FreeData
