/*
 * Test helpers for the frame-loop tests. ResourceFolder points the resource-folder override at a
 * temporary folder when it is built, and writes or removes files there. Probe appends each call it
 * gets to a shared log as "<id>:<what>", records what it was given, and passes Leave, Update,
 * Resize and ReloadLayouts on to GameState.
 */
#include "AppTestSupport.h"

#include <gtest/gtest.h>
#include <memory>

#include <cstdio>

#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"

namespace apptest {

ResourceFolder::ResourceFolder() {
    EXPECT_FALSE(folder.path.empty());
    Orvel::PathBuilder::SetResourceFolderOverride(folder.path.c_str());
}

void ResourceFolder::Write(const char* name, const char* text) const {
    const std::string file = folder / name;
    // The length comes from the text up to its first NUL, so text must be NUL-terminated.
    ASSERT_TRUE(Orvel::WriteFileAtomic(file.c_str(), text, std::string(text).size()));
}

void ResourceFolder::Remove(const char* name) const {
    const std::string file = folder / name;
    // The result is ignored, so removing a file that is not there passes quietly.
    std::remove(file.c_str());
}

bool Probe::Enter() {
    Note("enter");
    if (exitFile) {
        auto l = std::make_unique<Orvel::Layout>();
        l->Load(exitFile);
        SetLayout(Orvel::LayoutExit, std::move(l));
    }
    return true;
}

void Probe::Leave() {
    Note("leave");
    Orvel::GameState::Leave();
}

void Probe::Update() {
    dts.push_back(dt);
    if (logUpdates) Note("update");
    // Simulated work moves the fake clock on: 20 ms adds 20000 ticks at the default frequency.
    if (clock && workMilliseconds > 0.0) clock->AdvanceMilliseconds(workMilliseconds);
    Orvel::GameState::Update();
}

bool Probe::Navigate(Orvel::NavCode code) {
    // The code is logged as its number, for example "1:nav3".
    Note("nav" + std::to_string(static_cast<int>(code)));
    return navigateResult;
}

void Probe::Resize(int w, int h, float aspect, float pixelScale) {
    resizeWidth = w;
    resizeHeight = h;
    Orvel::GameState::Resize(w, h, aspect, pixelScale);
}

void Probe::ReloadLayouts(bool keep) {
    ++reloads;
    Orvel::GameState::ReloadLayouts(keep);
}

}  // namespace apptest
