// Profiles: default keys for up to three people on one keyboard, the input
// a profile gives each frame, the list in the settings, removal and the
// guided binding of the profile shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/app/Layout.h"
#include "engine/core/Locale.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Settings.h"
#include "engine/input/AutoConfigInput.h"
#include "engine/input/Input.h"
#include "engine/input/KeyTable.h"
#include "game/profiles/Profiles.h"
#include "support/TestFiles.h"

using namespace GAME;
namespace Dik = Orvel::Dik;

namespace {

class ProfileFixture : public ::testing::Test {
protected:
    // One frame with these keys held; each profile reads its input.
    std::vector<ProfileInput> Frame(const std::vector<uint32_t>& keys) {
        // Update opens the frame, and the navigation code is reset after it so that a Back set by
        // hand in an earlier frame does not carry into this one.
        input.Update(0.02f);
        input.SetNavigationCode(Orvel::NavCode::None);
        for (uint32_t k : keys) {
            Orvel::InputBinding b;
            b.SetKey(k);
            // While a binding is being learned, each fed key carries its display name, so the
            // learned binding gets a name; ReachesTheProfileShownAfterARemoval expects "1" for
            // Key1.
            if (input.IsLearning()) Orvel::KeyDisplayName(k, b.name, Orvel::InputBinding::kNameSize);
            // A key counts as held only in frames where it is fed: a key left out of the next
            // Frame reads as released, as the second frame of ThreePeopleSteerAtOnce shows.
            input.Feed(b);
        }
        std::vector<ProfileInput> out;
        // Inputs are read after every key is fed and before FrameConsumed, in index order, so
        // out[i] belongs to profile i.
        for (uint32_t i = 0; i < profiles->Count(); ++i) out.push_back(profiles->Get(static_cast<int>(i))->ReadInput());
        // Ending the frame here is what turns a key fed again next frame into held rather than
        // newly pressed: InputPrimary shows only in the first frame and InputPrimaryHeld in each.
        input.FrameConsumed();
        return out;
    }
    // The count is given as text so that damaged values can be stored exactly as a settings file
    // could hold them.
    void Make(const char* count) {
        settings.Register("ctrl_count", "", true);
        settings.Set("ctrl_count", count);
        // The old list lets go of its triggers (and the toilet key) first.
        profiles.reset();
        // In reset(new ...) the new list is built before the old one is released, so without the
        // reset above both would hold triggers at once.
        profiles.reset(new Profiles(input, settings));
        // Load reads the count and each index's name and bindings, so values Set before Make are
        // the ones the new list starts from.
        profiles->Load();
    }
    // Every trigger id of the action layer is distinct.
    bool IdsUnique() const {
        // The walk covers every trigger of the action layer, the toilet trigger included;
        // set::insert reports a repeat by returning false in .second.
        std::set<int> ids;
        for (uint32_t i = 0; i < input.TriggerCount(); ++i)
            if (!ids.insert(input.TriggerAt(i)->id).second) return false;
        return true;
    }

    // Declared before input, because input is built from it in its initializer.
    Orvel::Settings settings;
    Orvel::Input input{settings};
    // Destroyed first of the three members, so the list lets go of its triggers while the input
    // still exists.
    std::unique_ptr<Profiles> profiles;
};

}  // namespace

TEST_F(ProfileFixture, NewProfilesHaveTheirOwnKeyBlocks) {
    // Four profiles but three key blocks: the fourth starts again at the first block, so only
    // profiles 0 to 2 are checked for shared keys.
    Make("4");
    ASSERT_EQ(profiles->Count(), 4u);
    const uint32_t expected[4][ActionCount] = {
        {Dik::Up, Dik::Down, Dik::Left, Dik::Right, Dik::LeftCtrl, Dik::LeftShift},
        {Dik::W, Dik::S, Dik::A, Dik::D, Dik::E, Dik::Q},
        {Dik::I, Dik::K, Dik::J, Dik::L, Dik::O, Dik::U},
        {Dik::Up, Dik::Down, Dik::Left, Dik::Right, Dik::LeftCtrl, Dik::LeftShift},
    };
    std::set<uint32_t> used;
    for (int p = 0; p < 4; ++p) {
        for (int a = 0; a < ActionCount; ++a) {
            const Orvel::InputTrigger* t = profiles->Get(p)->Trigger(a);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->binding.code, expected[p][a]) << p << "/" << a;
            EXPECT_EQ(t->binding.source, 0u);
            // Ids are 6 per profile plus the action: profile 2's Primary (action 4) has id 16.
            EXPECT_EQ(t->id, 6 * p + a);
            EXPECT_EQ(t->group, static_cast<uint32_t>(p));
            EXPECT_STREQ(t->description.CStr(), Profile::kActionLabels[a]);
            // Only Primary and Secondary, the actions from ActionPrimary on, are marked noRepeat.
            EXPECT_EQ(t->noRepeat, a >= ActionPrimary);
            if (p < 3) {
                EXPECT_TRUE(used.insert(t->binding.code).second) << "key shared: " << t->binding.code;
                // Keys with a job of their own stay free.
                for (uint32_t reserved :
                     {Dik::Escape, Dik::Pause, Dik::F9, Dik::F11, Dik::Return, Dik::Space, Dik::Tab, Dik::LeftAlt})
                    EXPECT_NE(t->binding.code, reserved);
            }
        }
    }
    // The toilet key is F9, one of the reserved keys, so it lies outside every profile's block.
    ASSERT_NE(profiles->ToiletTrigger(), nullptr);
    EXPECT_EQ(profiles->ToiletTrigger()->binding.code, Dik::F9);
    EXPECT_FALSE(used.count(Dik::F9));
}

TEST_F(ProfileFixture, ThreePeopleSteerAtOnce) {
    Make("3");
    // One key from each direction group per person: profile 2 holds K and L, its Down and Right,
    // while the others each hold one direction and Primary.
    const std::vector<ProfileInput> in = Frame({Dik::Up, Dik::LeftCtrl, Dik::A, Dik::E, Dik::K, Dik::L});
    ASSERT_EQ(in.size(), 3u);
    EXPECT_EQ(in[0].bits, InputUp | InputPrimary | InputPrimaryHeld);
    EXPECT_EQ(in[1].bits, InputLeft | InputPrimary | InputPrimaryHeld);
    EXPECT_EQ(in[2].bits, InputDown | InputRight);
    // Only Q is held now: Secondary fires for profile 1 without a held bit, and every key let go
    // reads as 0.
    const std::vector<ProfileInput> next = Frame({Dik::Q});
    EXPECT_EQ(next[0].bits, 0);
    EXPECT_EQ(next[1].bits, InputSecondary);
    EXPECT_EQ(next[2].bits, 0);
}

// Within one frame a direction fed later beats its opposite, and across frames the newly pressed
// one wins while both are held; verticalLast is 1 when a vertical direction came last, and also
// when both axes arrive in one frame.
TEST_F(ProfileFixture, LaterPressedDirectionWins) {
    struct Step {
        // A vector, not an initializer_list: the steps are copied into a
        // vector, and a copied list would point at arrays already gone.
        std::vector<uint32_t> keys;
        // The bits the profile is expected to read in this step.
        int bits;
        // The expected verticalLast, 1 or 0, for this step.
        int verticalLast;
    };
    struct Sequence {
        const char* what;
        std::vector<Step> steps;
    };
    const Sequence sequences[] = {
        {"left, then right too, then right let go",
         {{{Dik::Left}, InputLeft, 0}, {{Dik::Left, Dik::Right}, InputRight, 0}, {{Dik::Left}, InputLeft, 0}}},
        {"right, then left too",
         {{{Dik::Right}, InputRight, 0}, {{Dik::Right, Dik::Left}, InputLeft, 0}, {{Dik::Right}, InputRight, 0}}},
        {"up, then down too, then up let go",
         {{{Dik::Up}, InputUp, 1}, {{Dik::Up, Dik::Down}, InputDown, 1}, {{Dik::Down}, InputDown, 1}}},
        {"opposites in one frame: down and right",
         {{{Dik::Up, Dik::Down, Dik::Left, Dik::Right}, InputDown | InputRight, 1}}},
        {"up held, then left pressed",
         {{{Dik::Up}, InputUp, 1}, {{Dik::Up, Dik::Left}, InputUp | InputLeft, 0}, {{}, 0, 0}}},
        {"up and left in one frame", {{{Dik::Up, Dik::Left}, InputUp | InputLeft, 1}}},
        {"left held, then up pressed",
         {{{Dik::Left}, InputLeft, 0}, {{Dik::Left, Dik::Up}, InputUp | InputLeft, 1}, {{Dik::Left}, InputLeft, 0}}},
        {"primary once, held",
         {{{Dik::LeftCtrl}, InputPrimary | InputPrimaryHeld, 0},
          {{Dik::LeftCtrl}, InputPrimaryHeld, 0},
          {{}, 0, 0},
          {{Dik::LeftCtrl, Dik::LeftShift}, InputPrimary | InputPrimaryHeld | InputSecondary, 0},
          {{Dik::LeftCtrl, Dik::LeftShift}, InputPrimaryHeld, 0}}},
    };
    for (const Sequence& seq : sequences) {
        SCOPED_TRACE(seq.what);
        // Each sequence gets a new one-profile list, so no held state carries over through the
        // profile.
        Make("1");
        // Let go of everything from the sequence before.
        Frame({});
        Frame({});
        int i = 0;
        for (const Step& s : seq.steps) {
            // Only one profile exists, so [0] is its input.
            const ProfileInput in = Frame(s.keys)[0];
            EXPECT_EQ(in.bits, s.bits) << "step " << i;
            EXPECT_EQ(in.verticalLast, s.verticalLast) << "step " << i;
            ++i;
        }
    }
}

TEST_F(ProfileFixture, SavingFewerProfilesRemovesTheKeysOfTheRest) {
    Make("4");
    // The name stored for index 2 is emptied after loading; the Save that follows writes every
    // index anyway.
    settings.Set("ctrl_2_name", "");
    profiles->Get(1)->SetName("Bob");
    profiles->Save();
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(settings.Exists(("ctrl_" + std::to_string(k) + "_Secondary").c_str()));
    EXPECT_STREQ(settings.Get("ctrl_1_name").CStr(), "Bob");
    // Bob is profile 1 and keeps the second block's W; with no name, the stored text ends with an
    // empty name after its last dash.
    EXPECT_STREQ(settings.Get("ctrl_1_Up").CStr(), "17-0-0-0-");
    // Leftovers of an index 5, behind a gap at 4.
    settings.Register("ctrl_5_Up", "x", true);
    // Removing from the back leaves indices 0 and 1 where they were.
    profiles->Remove(3);
    profiles->Remove(2);
    // Save drops every key of indices 2 and 3 and walks on until it reaches an index with nothing
    // stored.
    profiles->Save();
    EXPECT_STREQ(settings.Get("ctrl_count").CStr(), "2");
    for (const char* gone : {"ctrl_2_Up", "ctrl_2_name", "ctrl_3_Down", "ctrl_3_name"})
        EXPECT_FALSE(settings.Exists(gone)) << gone;
    EXPECT_TRUE(settings.Exists("ctrl_5_Up")) << "the gap stops the removal";
    EXPECT_TRUE(settings.Exists("ctrl_1_Secondary"));
}

// Index 1 holds Up and Left but not Down: actions are taken in the order Up, Down, Left, Right, so
// removal deletes Up, finds Down missing and stops.
TEST_F(ProfileFixture, PartlyStoredIndexStopsAfterItsFirstMissingKey) {
    Make("1");
    settings.Register("ctrl_1_Up", "200-0-0-0-", true);
    settings.Register("ctrl_1_Left", "203-0-0-0-", true);
    profiles->Save();
    EXPECT_FALSE(settings.Exists("ctrl_1_Up"));
    EXPECT_TRUE(settings.Exists("ctrl_1_Left")) << "Down was missing: removal stopped there";
}

TEST_F(ProfileFixture, StoredBindingsAndDamagedOnes) {
    // The stored form is dash-separated fields, the second read as the source and the third as the
    // device id, as the checks on Up show.
    settings.Set("ctrl_0_Up", "1-1-77-0-Joy 1 Up");
    settings.Set("ctrl_0_Down", "garbage");
    settings.Set("ctrl_0_Left", "");
    settings.Set("ctrl_0_name", "Ann");
    // The toilet key is stored in the same form and read by Load like the profile keys.
    settings.Set("toilet_mode", "68-0-0-0-F10");
    Make("1");
    Profile* p = profiles->Get(0);
    EXPECT_STREQ(p->Name().CStr(), "Ann");
    EXPECT_EQ(p->Trigger(ActionUp)->binding.source, 1u);
    EXPECT_EQ(p->Trigger(ActionUp)->binding.deviceId, 77u);
    EXPECT_TRUE(p->Trigger(ActionDown)->binding.IsEmpty()) << "damaged: unbound";
    EXPECT_EQ(p->Trigger(ActionLeft)->binding.code, Dik::Left) << "empty: the default";
    EXPECT_EQ(profiles->ToiletTrigger()->binding.code, 68u);
    // An unbound action is stored empty and never fires.
    EXPECT_EQ(Frame({Dik::Down})[0].bits, 0);
}

// Text that is not a positive number gives one profile; anything above the cap gives kMaxProfiles,
// including a value too large for 64 bits and 4294967298, which is 2^32 + 2 and would read as 2 if
// cut to 32 bits.
TEST_F(ProfileFixture, ProfileCountOutOfReason) {
    struct Case {
        const char* count;
        uint32_t profiles;
    };
    const Case cases[] = {{"", 1},
                          {"abc", 1},
                          {"-5", 1},
                          {"0", 1},
                          {"2", 2},
                          {"100000", Profiles::kMaxProfiles},
                          {"99999999999999999999999", Profiles::kMaxProfiles},
                          {"4294967298", Profiles::kMaxProfiles}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Make(c.count);
        EXPECT_EQ(profiles->Count(), c.profiles);
        EXPECT_TRUE(IdsUnique());
        // Releasing the list before the next case lets Make start from an empty action layer.
        profiles.reset();
        EXPECT_EQ(input.TriggerCount(), 0u) << "profiles take their triggers with them";
    }
}

TEST_F(ProfileFixture, FindOrAddUnnamedAndRemove) {
    settings.Set("ctrl_0_name", "Ann");
    Make("1");
    // Ann at index 0 has a name, so a new unnamed profile is added at index 1; the second call
    // finds that one instead of adding again.
    EXPECT_EQ(profiles->FindOrAddUnnamed(), 1);
    EXPECT_EQ(profiles->FindOrAddUnnamed(), 1) << "the unnamed one again";
    EXPECT_EQ(profiles->Count(), 2u);
    EXPECT_EQ(profiles->FindByName("Ann"), profiles->Get(0));
    EXPECT_EQ(profiles->FindByName("Nobody"), nullptr);
    EXPECT_EQ(profiles->Get(2), nullptr);
    EXPECT_EQ(profiles->Get(-1), nullptr);
    // Indices out of range are ignored by Remove, and Get answers them with nullptr.
    profiles->Remove(7);
    profiles->Remove(-1);
    EXPECT_EQ(profiles->Count(), 2u);
    // Removing the last profile leaves a fresh unnamed one, so the count stays at 1.
    profiles->Remove(0);
    profiles->Remove(0);
    ASSERT_EQ(profiles->Count(), 1u) << "never empty";
    EXPECT_TRUE(profiles->Get(0)->Name().IsEmpty());
    EXPECT_TRUE(IdsUnique());
}

TEST_F(ProfileFixture, RemovalMovesLaterProfilesToTheirNewIndex) {
    settings.Set("ctrl_0_name", "Ann");
    settings.Set("ctrl_1_name", "Bob");
    settings.Set("ctrl_2_name", "Eve");
    settings.Set("ctrl_2_Primary", "57-0-0-0-Space");
    Make("3");
    // Removing index 0 renumbers the rest: Bob's triggers take ids 0 to 5 and group 0, Eve's ids 6
    // to 11 and group 1.
    profiles->Remove(0);
    ASSERT_EQ(profiles->Count(), 2u);
    for (int p = 0; p < 2; ++p)
        for (int a = 0; a < ActionCount; ++a) {
            EXPECT_EQ(profiles->Get(p)->Trigger(a)->id, 6 * p + a);
            EXPECT_EQ(profiles->Get(p)->Trigger(a)->group, static_cast<uint32_t>(p));
        }
    // The moved profiles keep their keys.
    EXPECT_EQ(profiles->Get(0)->Trigger(ActionUp)->binding.code, Dik::W);
    // Eve's stored Space for Primary comes with her, and its noRepeat flag is kept.
    EXPECT_EQ(profiles->Get(1)->Trigger(ActionPrimary)->binding.code, Dik::Space);
    EXPECT_EQ(profiles->Get(1)->Trigger(ActionPrimary)->noRepeat, true);
    // With Ann gone the first key block is free, so the newcomer at index 2 gets the arrows and
    // LeftShift.
    const int added = profiles->FindOrAddUnnamed();
    EXPECT_EQ(added, 2);
    // Eve still has the third block's keys: the newcomer takes the free first block.
    EXPECT_EQ(profiles->Get(2)->Trigger(ActionUp)->binding.code, Dik::Up);
    EXPECT_EQ(profiles->Get(2)->Trigger(ActionSecondary)->binding.code, Dik::LeftShift);
    EXPECT_TRUE(IdsUnique());
    // Three profiles of ActionCount triggers each, plus the toilet trigger: 19.
    EXPECT_EQ(input.TriggerCount(), 3u * ActionCount + 1);
    // Bob still steers with his keys, Eve with hers.
    const std::vector<ProfileInput> in = Frame({Dik::D, Dik::Space});
    EXPECT_EQ(in[0].bits, InputRight);
    EXPECT_EQ(in[1].bits, InputPrimary | InputPrimaryHeld);
}

namespace {

// A resource folder with the guided binding's layout file.
class GuidedBinding : public ProfileFixture {
protected:
    // A minimal layout file is written under the name the guided binding loads, and resource
    // lookup is pointed at the temp folder.
    void SetUp() override {
        ASSERT_FALSE(temp.path.empty());
        folder = temp.path + "/";
        std::ofstream(folder + Orvel::AutoConfigInput::kLayoutFile) << "<layout/>";
        Orvel::PathBuilder::SetResourceFolderOverride(folder.c_str());
    }
    void TearDown() override {
        // Clears the translated labels a test may set, and the folder override, so later tests see
        // neither.
        Orvel::LocaleManager::Instance().Clear();
        Orvel::PathBuilder::SetResourceFolderOverride(nullptr);
    }
    // Frames until the sequence asks for something or ends.
    void RunUntilAsking() {
        // Bounded at 100 frames, so a sequence that never asks ends the loop instead of hanging
        // the test.
        for (int i = 0; i < 100 && input.OverlayActive() && !input.LearnArmed(); ++i) Frame({});
    }
    fixtures::TempFolder temp{"input-res"};
    std::string folder;
};

}  // namespace

TEST_F(GuidedBinding, ReachesTheProfileShownAfterARemoval) {
    settings.Set("ctrl_0_name", "Ann");
    settings.Set("ctrl_1_name", "Bob");
    settings.Set("ctrl_2_name", "Eve");
    Make("3");
    profiles->Remove(0);
    // The dialog names the actions in the player's language.
    const char* const german[ActionCount] = {"Hoch", "Runter", "Links", "Rechts", "Primär", "Sekundär"};
    Orvel::LocaleManager& texts = Orvel::LocaleManager::Instance();
    // Each text is keyed by the hash of its action label without that label's first character.
    for (int a = 0; a < ActionCount; ++a) texts.Set(Orvel::HashName(Profile::kActionLabels[a] + 1), german[a]);
    // The screen shows Eve at index 1 and binds her controls.
    ASSERT_TRUE(input.StartAutoConfig(1, 1, true));
    Profile* eve = profiles->Get(1);
    Profile* bob = profiles->Get(0);
    for (int a = 0; a < ActionCount; ++a) EXPECT_TRUE(eve->Trigger(a)->binding.IsEmpty());
    // Key1, Key2, three raw key codes, and Escape, which skips the last action and leaves it
    // unbound.
    const uint32_t keys[ActionCount] = {Dik::Key1, Dik::Key2, 4, 5, 6, Dik::Escape};
    for (int a = 0; a < ActionCount; ++a) {
        SCOPED_TRACE(a);
        RunUntilAsking();
        ASSERT_TRUE(input.IsLearning());
        EXPECT_EQ(input.LearningTrigger(), eve->Trigger(a));
        Orvel::Layout* layout = input.AutoConfig()->GetLayout();
        ASSERT_NE(layout, nullptr);
        EXPECT_STREQ(layout->GetVariable("player_num").CStr(), "1");
        EXPECT_STREQ(layout->GetVariable("profile_name").CStr(), "2") << "no title given: the number from 1";
        EXPECT_STREQ(layout->GetVariable("input_desc").CStr(), german[a]);
        // Escape is fed by hand so that the frame also carries the Back navigation code, which
        // Frame would reset to None.
        if (keys[a] == Dik::Escape) {
            input.Update(0.02f);
            input.SetNavigationCode(Orvel::NavCode::Back);
            Orvel::InputBinding b;
            b.SetKey(Dik::Escape);
            input.Feed(b);
            input.FrameConsumed();
        } else {
            Frame({keys[a]});
        }
        // An empty frame releases the key before the next question.
        Frame({});
    }
    for (int i = 0; i < 100 && input.OverlayActive(); ++i) Frame({});
    EXPECT_FALSE(input.OverlayActive());
    EXPECT_FALSE(input.IsLearning());
    EXPECT_EQ(eve->Trigger(ActionUp)->binding.code, Dik::Key1);
    EXPECT_STREQ(eve->Trigger(ActionUp)->binding.name, "1");
    EXPECT_EQ(eve->Trigger(ActionPrimary)->binding.code, 6u);
    EXPECT_TRUE(eve->Trigger(ActionSecondary)->binding.IsEmpty()) << "Escape: left unbound";
    EXPECT_EQ(bob->Trigger(ActionUp)->binding.code, Dik::W) << "the other profile is untouched";
    // Eve is at index 1, and Key1 now steers her Up.
    EXPECT_EQ(Frame({Dik::Key1})[1].bits, InputUp);
}

TEST_F(GuidedBinding, StartsOnlyWhenThereIsSomethingToAsk) {
    Make("1");
    // Without forcing, a start needs an unbound action; groups 5 to 7 have no triggers at all.
    EXPECT_FALSE(input.StartAutoConfig(0, 1, false)) << "everything is bound";
    EXPECT_FALSE(input.StartAutoConfig(5, 3, true)) << "no action in those groups";
    profiles->Get(0)->Trigger(ActionDown)->binding.Clear();
    EXPECT_TRUE(input.StartAutoConfig(0, 1, false));
    // A second start while one runs is refused, even forced.
    EXPECT_FALSE(input.StartAutoConfig(0, 1, true)) << "one at a time";
    EXPECT_EQ(profiles->Get(0)->Trigger(ActionUp)->binding.code, Dik::Up) << "not forced: nothing cleared";
    // Removing the profile while it is being asked for: the list gets a new
    // profile 0 at once, and the sequence goes on with it.
    RunUntilAsking();
    ASSERT_TRUE(input.IsLearning());
    // Learning stops at once when the asked profile goes; the list gets a new profile 0, and the
    // sequence goes on asking for its Up.
    profiles->Remove(0);
    EXPECT_FALSE(input.IsLearning());
    RunUntilAsking();
    ASSERT_TRUE(input.IsLearning());
    EXPECT_EQ(input.LearningTrigger(), profiles->Get(0)->Trigger(ActionUp));
    Frame({Dik::Key1});
    EXPECT_EQ(profiles->Get(0)->Trigger(ActionUp)->binding.code, Dik::Key1);
    EXPECT_TRUE(IdsUnique());
}

TEST_F(GuidedBinding, AClickEndsItEvenWhenPressAndReleaseComeInOneFrame) {
    Make("1");
    // The fourth argument is the title shown as profile_name; without it the index from 1 is
    // shown.
    ASSERT_TRUE(input.StartAutoConfig(0, 1, true, "Ann"));
    RunUntilAsking();
    ASSERT_TRUE(input.IsLearning());
    EXPECT_STREQ(input.AutoConfig()->GetLayout()->GetVariable("profile_name").CStr(), "Ann");
    // The press and release go in by hand in one frame with no key fed; the sequence must still
    // see the click and close.
    input.Update(0.02f);
    Orvel::PointerEvent click;
    click.kind = Orvel::PointerPressed;
    click.x = click.y = 10.0f;
    input.AddPointerEvent(click);
    click.kind = Orvel::PointerReleased;
    input.AddPointerEvent(click);
    input.FrameConsumed();
    for (int i = 0; i < 100 && input.OverlayActive(); ++i) Frame({});
    EXPECT_FALSE(input.OverlayActive());
    EXPECT_FALSE(input.IsLearning());
}

TEST_F(GuidedBinding, WithoutItsLayoutItDoesNotStart) {
    Make("1");
    // A folder without the layout file: even a forced start fails and no binding is cleared.
    Orvel::PathBuilder::SetResourceFolderOverride((folder + "missing/").c_str());
    EXPECT_FALSE(input.StartAutoConfig(0, 1, true));
    EXPECT_EQ(profiles->Get(0)->Trigger(ActionUp)->binding.code, Dik::Up);
}

TEST_F(GuidedBinding, APointerPressEndsTheSequence) {
    Make("1");
    ASSERT_TRUE(input.StartAutoConfig(0, 1, true));
    RunUntilAsking();
    ASSERT_TRUE(input.IsLearning());
    Orvel::PointerEvent press;
    press.kind = Orvel::PointerPressed;
    input.AddPointerEvent(press);
    // One frame after a pointer press the sequence is already fading out.
    Frame({});
    EXPECT_EQ(input.AutoConfig()->GetPhase(), Orvel::AutoConfigInput::PhaseFadeOut);
    for (int i = 0; i < 100 && input.OverlayActive(); ++i) Frame({});
    EXPECT_FALSE(input.IsLearning());
}

TEST_F(ProfileFixture, BindingsSurviveARestart) {
    Make("2");
    profiles->Get(1)->Trigger(ActionRight)->binding.Parse("8-1-4242-0-Joy 1 Right");
    profiles->Get(0)->Trigger(ActionPrimary)->binding.Clear();
    profiles->Get(1)->SetName("Pad");
    // Saves the bindings and releases the profiles, as at the end of the program.
    input.SaveBindings(true);  // as at the end of the program
    EXPECT_EQ(profiles->Count(), 0u) << "released at the end";
    const fixtures::TempFolder folder("profiles");
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder / "profiles-restart.dat";
    // Everything stored so far is written to a file and read back into new Settings, Input and
    // Profiles.
    ASSERT_TRUE(settings.SaveTo(path.c_str()));

    Orvel::Settings restarted;
    ASSERT_TRUE(restarted.LoadFrom(path.c_str()));
    Orvel::Input input2(restarted);
    Profiles again(input2, restarted);
    again.Load();
    ASSERT_EQ(again.Count(), 2u);
    EXPECT_STREQ(again.Get(1)->Name().CStr(), "Pad");
    EXPECT_EQ(again.Get(1)->Trigger(ActionRight)->binding.deviceId, 4242u);
    EXPECT_STREQ(again.Get(1)->Trigger(ActionRight)->binding.name, "Joy 1 Right");
    EXPECT_EQ(again.Get(1)->Trigger(ActionUp)->binding.code, Dik::W);
    // Unbound comes back as the default key: nothing is stored for it.
    EXPECT_EQ(again.Get(0)->Trigger(ActionPrimary)->binding.code, Dik::LeftCtrl);
}

TEST_F(ProfileFixture, ToLayoutShowsNamesOfBindingsAndFollowsTheTyping) {
    settings.Set("ctrl_0_name", "Ann");
    settings.Set("ctrl_0_Primary", "1-2-99-0-Joy 1 Btn. 1");
    settings.Set("ctrl_0_Secondary", "nonsense");
    Make("1");
    Orvel::Layout layout;
    Profile* p = profiles->Get(0);
    // With false the layout gets the name and, per action label, the binding's name; a damaged
    // binding shows empty and defaults show their key's name.
    p->ToLayout(layout, false);
    EXPECT_STREQ(layout.GetVariable("profile").CStr(), "Ann");
    EXPECT_STREQ(layout.GetVariable("Up").CStr(), "Up");
    EXPECT_STREQ(layout.GetVariable("Left").CStr(), "Left");
    EXPECT_STREQ(layout.GetVariable("Primary").CStr(), "Joy 1 Btn. 1");
    EXPECT_STREQ(layout.GetVariable("Secondary").CStr(), "");
    // While the name is edited, the typing goes into the profile.
    layout.SetVariableText("profile", "Annabel");
    // With true the edited "profile" variable is read back into the profile's name.
    p->ToLayout(layout, true);
    EXPECT_STREQ(p->Name().CStr(), "Annabel");
}
