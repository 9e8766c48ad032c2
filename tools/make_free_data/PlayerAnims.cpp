// Walking, carrying, kicking, punching and trapped player animations.
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "DataSet.h"
#include "DetMath.h"
#include "PlayerArt.h"

namespace FreeData {

namespace {

const float kPi = 3.14159265f;
// Index d picks the same direction in both tables, so "WALKS" is drawn facing down.
const char kDirLetter[4] = {'S', 'N', 'W', 'E'};  // down, up, left, right
const Facing kFacings[4] = {FaceDown, FaceUp, FaceLeft, FaceRight};

// Forward on screen for side views.
float Forward(Facing f) { return f == FaceLeft ? -1.0f : 1.0f; }

// Covers one full step cycle over frames frames. In side views the feet swing opposite each other,
// and each lifts only on its half of the cycle. With 8 frames, frame 0 (s 0, c 1) lifts the near
// foot 3 and bobs -1.3. Frame 2 (s 1, c 0) has both feet on the ground, 6 forward and 6 back, with
// no bob.
Pose WalkPose(Facing facing, int frame, int frames) {
    Pose p;
    p.facing = facing;
    float ph = 2 * kPi * frame / frames;
    float s = Sin(ph), c = Cos(ph);
    if (facing == FaceLeft || facing == FaceRight) {
        float fw = Forward(facing);
        p.footL = {fw * 6.0f * s, -std::max(0.0f, c) * 3.0f};    // near leg
        p.footR = {-fw * 6.0f * s, -std::max(0.0f, -c) * 3.0f};  // far leg
        p.handL = {-fw * 4.5f * s, 0};
        p.handR = {fw * 4.5f * s, 0};
        p.bob = -std::fabs(c) * 1.3f;
    } else {
        p.footL = {-0.8f * std::max(0.0f, s), -std::max(0.0f, s) * 4.5f};
        p.footR = {0.8f * std::max(0.0f, -s), -std::max(0.0f, -s) * 4.5f};
        p.handL = {0, -1.8f * s};
        p.handR = {0, 1.8f * s};
        p.bob = -std::fabs(s) * 1.2f;
    }
    return p;
}

// The shift is applied after RenderPlayerFrame's own translation by kFeetX, kFeetY, so it moves
// the whole figure from that origin.
Picture16 Figure(const Pose& pose, float shiftX = 0, float shiftY = 0) {
    return RenderPlayerFrame([&](Canvas& cv) {
        cv.Translate(shiftX, shiftY);
        DrawFigure(cv, pose);
    });
}

// Kick and punch strength over their six frames: wind up, strike, hold, return.
const float kStrike[6] = {0.0f, -0.5f, 1.0f, 1.0f, 0.6f, 0.2f};

Pose KickPose(Facing facing, int frame) {
    Pose p;
    p.facing = facing;
    float k = kStrike[frame];
    if (facing == FaceLeft || facing == FaceRight) {
        float fw = Forward(facing);
        p.footL = {fw * (k > 0 ? 11.0f * k : 5.0f * k), k > 0 ? -6.0f * k : -1.5f};
        p.footR = {-fw * 2.0f * std::fabs(k), 0};
        p.handL = {-fw * 3.0f * std::fabs(k), -3.0f * std::fabs(k)};
        p.handR = {-fw * 5.0f * std::fabs(k), -5.0f * std::fabs(k)};
        p.bigFoot = 0;
        p.footSize = 1.0f + 0.2f * std::max(0.0f, k);
        p.bob = -1.5f * std::max(0.0f, k);
    } else if (facing == FaceDown) {
        p.footR = {1.0f * k, k > 0 ? 5.0f * k : 2.0f * k};
        p.bigFoot = 1;
        p.footSize = 1.0f + 0.4f * std::max(0.0f, k);
        p.handL = {-2.0f * std::fabs(k), -4.0f * std::fabs(k)};
        p.handR = {2.0f * std::fabs(k), -3.0f * std::fabs(k)};
        p.bob = -1.5f * std::max(0.0f, k);
    } else {
        p.footR = {-1.0f * k, k > 0 ? -5.0f * k : 1.5f * k};
        p.bigFoot = 1;
        p.footSize = 1.0f - 0.15f * std::max(0.0f, k);
        p.handL = {-2.0f * std::fabs(k), -4.0f * std::fabs(k)};
        p.handR = {2.0f * std::fabs(k), -3.0f * std::fabs(k)};
        p.bob = -1.0f * std::max(0.0f, k);
    }
    // Frames 2, 3 and 4 (k 1, 1, 0.6) show the happy face; frame 5 (k 0.2) does not.
    p.expression = k > 0.5f ? LookHappy : LookNormal;
    return p;
}

// kp clamps the wind-up to zero for everything that should only grow with the strike. Facing down,
// frame 1 (k -0.5) puts the right hand at 1, 1.5, and frame 2 (k 1) puts it at -7, 4 with size
// 1.7.
Pose PunchPose(Facing facing, int frame) {
    Pose p;
    p.facing = facing;
    float k = kStrike[frame];
    float kp = std::max(0.0f, k);
    if (facing == FaceLeft || facing == FaceRight) {
        float fw = Forward(facing);
        p.handL = {fw * (k > 0 ? 14.0f * k : 4.0f * k), -6.0f * std::fabs(k)};
        p.handR = {-fw * 3.0f * std::fabs(k), -2.0f};
        p.footL = {fw * 3.0f * kp, 0};
        p.footR = {-fw * 3.0f * kp, 0};
        p.bigHand = 0;
        p.handSize = 1.0f + 0.5f * kp;
    } else if (facing == FaceDown) {
        p.handR = {-7.0f * kp + 2.0f * (k < 0 ? -k : 0), k > 0 ? 4.0f * k : -3.0f * k};
        p.bigHand = 1;
        p.handSize = 1.0f + 0.7f * kp;
        p.footL = {-1.5f * kp, 0};
    } else {
        p.handR = {-3.0f * kp, k > 0 ? -15.0f * k : 2.0f};
        p.bigHand = 1;
        p.handSize = 1.0f - 0.1f * kp;
        p.footL = {-1.5f * kp, 0};
    }
    p.bob = -1.0f * kp;
    // Uses the same threshold as kicks, so frames 2, 3 and 4 show the shocked face.
    p.expression = kp > 0.5f ? LookShock : LookNormal;
    return p;
}

// Trapped: six ways of panicking, six frames each, facing the viewer.
Picture16 TrappedFrame(int kind, int i) {
    Pose p;
    p.facing = FaceDown;
    p.expression = LookScared;
    // ph goes once around the circle over the six frames.
    float ph = 2 * kPi * i / 6;
    float shiftX = 0, shiftY = 0;
    switch (kind) {
        case 0:  // trembling, hands at the mouth
            // Shifts left on even frames and right on odd ones. Sweat is off on frames 2 and 5.
            shiftX = (i % 2 == 0) ? -1.2f : 1.2f;
            p.handL = {5.0f, -12.0f};
            p.handR = {-5.0f, -12.0f};
            p.sweat = i % 3 != 2;
            break;
        case 1:  // looking left and right
            p.headTurn = Sin(ph);
            p.handL = {2.0f, -6.0f};
            p.handR = {-2.0f, -6.0f};
            break;
        case 2:  // waving for help
            p.expression = LookShock;
            p.handL = {-1.0f + 3.0f * Sin(ph), -30.0f + 2.0f * Cos(ph)};
            p.handR = {1.0f + 3.0f * Sin(ph + kPi), -30.0f + 2.0f * Cos(ph + kPi)};
            break;
        case 3:  // hiding the eyes
            p.hideFace = true;
            p.handL = {8.6f, -21.4f + 0.6f * Sin(ph)};
            p.handR = {-8.6f, -21.4f - 0.6f * Sin(ph)};
            shiftX = (i % 2 == 0) ? -0.6f : 0.6f;
            break;
        case 4:  // knocking knees
            p.footL = {(i % 2 == 0) ? 2.0f : 0.5f, 0};
            p.footR = {(i % 2 == 0) ? -2.0f : -0.5f, 0};
            p.bob = (i % 2 == 0) ? 0.8f : 0.0f;
            p.handL = {4.0f, -4.0f};
            p.handR = {-4.0f, -4.0f};
            p.sweat = true;
            break;
        default:  // jumping on the spot
            p.expression = LookShock;
            // |sin(pi i / 3)| gives a bob of 0, about 5.2, 5.2, 0, 5.2 and 5.2 over the six
            // frames. The feet lift 2 whenever the bob goes beyond 2. The bob is then split: 0.6
            // of it moves the whole picture and 0.4 stays as body bob, so frame 1 shifts -3.1 and
            // bobs -2.1.
            p.bob = -6.0f * std::fabs(Sin(kPi * i / 3));
            p.handL = {1.0f, -30.0f};
            p.handR = {-1.0f, -30.0f};
            p.footL.dy = p.bob < -2.0f ? -2.0f : 0;
            p.footR.dy = p.footL.dy;
            shiftY = p.bob * 0.6f;
            p.bob *= 0.4f;
            break;
    }
    return Figure(p, shiftX, shiftY);
}

}  // namespace

// vsnprintf cuts off output longer than 127 characters and always terminates the buffer.
std::string Name(const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// The canvas origin is moved by kFeetX, kFeetY before draw runs, so pose offsets are relative to
// that point. The picture is square, kPlayerSize on each side.
Picture16 RenderPlayerFrame(const std::function<void(Canvas&)>& draw, const ToPictureOptions& options) {
    Canvas cv(kPlayerSize, kPlayerSize, 3);
    cv.Translate(kFeetX, kFeetY);
    draw(cv);
    return ToPicture16(cv.Resolve(), kPlayerSize, kPlayerSize, options);
}

void AddPlayerContainers(std::vector<ContainerPlan>& out) {
    for (int d = 0; d < 4; ++d) {
        ContainerPlan walk;
        // Names follow the direction letter: d 0 gives WALKS.ANI, with frames WALKS00.TGA to
        // WALKS07.TGA.
        walk.fileName = Name("WALK%c.ANI", kDirLetter[d]);
        walk.asSequence = true;
        for (int i = 0; i < 8; ++i)
            walk.frames.push_back({Name("WALK%c%02d.TGA", kDirLetter[d], i), Figure(WalkPose(kFacings[d], i, 8))});
        out.push_back(walk);
    }
    // Carrying a bomb: four containers whose frames share one set of names;
    // they are told apart by the order in which they are read (down, up,
    // left, right), which the file names keep.
    for (int d = 0; d < 4; ++d) {
        ContainerPlan carry;
        carry.fileName = Name("WBOMB%d.ANI", d + 1);
        for (int i = 0; i < 8; ++i) {
            Pose p = WalkPose(kFacings[d], i, 8);
            p.carryBomb = true;
            // Resetting both hands to a default Limb drops the walking hand swing while the feet
            // keep stepping. The files are WBOMB1.ANI to WBOMB4.ANI, each with frames WWB0000.TGA
            // to WWB0007.TGA.
            p.handL = p.handR = Limb();
            carry.frames.push_back({Name("WWB00%02d.TGA", i), Figure(p)});
        }
        out.push_back(carry);
    }
    for (int d = 0; d < 4; ++d) {
        ContainerPlan kick;
        kick.fileName = Name("KICK%c.ANI", kDirLetter[d]);
        kick.headerLength = 40;  // pictures with an extra header block
        for (int i = 0; i < 6; ++i)
            kick.frames.push_back({Name("KICK%c%02d.TGA", kDirLetter[d], i), Figure(KickPose(kFacings[d], i))});
        out.push_back(kick);
    }
    for (int d = 0; d < 4; ++d) {
        ContainerPlan punch;
        punch.fileName = Name("PUNCH%c.ANI", kDirLetter[d]);
        if (d == 0) {
            // Punching down uses the PUNB frames. The first PUNB group met is
            // always dropped by the reader, so a rough first take comes first.
            for (int i = 0; i < 6; ++i) {
                Pose p = PunchPose(FaceDown, i);
                // The dropped take uses StyleStone. The kept take that follows reuses the names
                // PUNB0000.TGA to PUNB0005.TGA in the plain style.
                p.style = StyleStone;
                punch.frames.push_back({Name("PUNB%04d.TGA", i), Figure(p)});
            }
            for (int i = 0; i < 6; ++i)
                punch.frames.push_back({Name("PUNB%04d.TGA", i), Figure(PunchPose(FaceDown, i))});
        } else {
            for (int i = 0; i < 6; ++i)
                punch.frames.push_back({Name("PUN%c%02d.TGA", kDirLetter[d], i), Figure(PunchPose(kFacings[d], i))});
        }
        out.push_back(punch);
    }
    for (int k = 0; k < 6; ++k) {
        ContainerPlan trap;
        trap.fileName = Name("TRAP%d.ANI", k);
        // Writes TRAP0.ANI to TRAP5.ANI, one per panic kind, with frame names such as
        // TRAP3_04.TGA.
        for (int i = 0; i < 6; ++i) trap.frames.push_back({Name("TRAP%d_%02d.TGA", k, i), TrappedFrame(k, i)});
        out.push_back(trap);
    }
}

}  // namespace FreeData
