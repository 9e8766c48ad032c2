#pragma once
// Fixtures of the animation, asset-preparation and data-check tests: a
// resource folder of the test's own (root 0) with "xml/" and "sprites/",
// pictures written into it, the program's own res/xml files, and the free data
// set with its converted sprites as the test assets hold them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "LegacyTestSupport.h"
#include "engine/core/PathBuilder.h"
#include "game/legacy/Animations.h"
#include "game/legacy/Image.h"
#include "game/legacy/SpriteFolder.h"
#include "support/TestAssets.h"
#include "support/TestFiles.h"
#include "tools/make_free_data/FreeData.h"

namespace AnimTest {

namespace fs = std::filesystem;

// A temporary folder that is root 0 (the resources folder) while it lives.
class ResourceRoot {
public:
    ResourceRoot() {
        EXPECT_FALSE(folder.path.empty());
        root = folder.path + "/";
        fs::create_directories(root + "xml");
        fs::create_directories(root + "sprites");
        Orvel::PathBuilder::SetResourceFolderOverride(root.c_str());
        Orvel::PathBuilder::SetDataFolderOverride("");
        GAME::SpriteFolder::Instance().Refresh();
    }
    ~ResourceRoot() { GAME::SpriteFolder::Instance().Refresh(); }
    ResourceRoot(const ResourceRoot&) = delete;
    ResourceRoot& operator=(const ResourceRoot&) = delete;

    void WriteText(const std::string& name, const std::string& text) const {
        ASSERT_TRUE(LegacyTest::WriteBytes(root + name, LegacyTest::Bytes(text.begin(), text.end())));
    }
    void WriteXml(const std::string& anim, const std::string& body) const {
        WriteText("xml/" + anim + ".xml", "<?xml version=\"1.0\"?>\n" + body);
    }
    // An RGBA picture in sprites/.
    void WritePicture(const std::string& name, const GAME::RgbaImage& image) const {
        ASSERT_TRUE(GAME::WritePng((root + "sprites/" + name).c_str(), image, 1, true));
    }
    // The program's own res/xml files (into the empty xml/ folder).
    void CopyProgramXml() const {
        std::string error;
        ASSERT_TRUE(testassets::TreeResources(root, testassets::Sprites::None, {}, error)) << error;
    }

    fixtures::TempFolder folder{"resources"};
    std::string root;  // with the trailing slash
};

// A w x h picture filled with one colour.
inline GAME::RgbaImage Solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    GAME::RgbaImage img;
    img.width = w;
    img.height = h;
    img.pixels.resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
        img.pixels[i] = r;
        img.pixels[i + 1] = g;
        img.pixels[i + 2] = b;
        img.pixels[i + 3] = a;
    }
    return img;
}

inline void SetPixel(GAME::RgbaImage& img, uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    uint8_t* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * 4];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

// A copy of the free data set that a test may change.
inline bool CopyFreeSet(const std::string& to) {
    const std::string& data = testassets::FreeDataFolder();
    std::error_code ec;
    if (!data.empty()) fs::copy(data, to, fs::copy_options::recursive, ec);
    return !data.empty() && !ec;
}

// A resource folder with the program's xml files and the free set's
// converted sprites (read through a link: nothing here writes pictures), made
// when the suite starts in a process and shared by the suite's tests that run
// in it; each test points the paths at it and drops the loaded animation sets
// afterwards.
class ConvertedFreeSet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (testassets::ConvertedSprites().empty()) return;
        root = new ResourceRoot;
        std::string error;
        linked = testassets::TreeResources(root->root, testassets::Sprites::Linked, {}, error);
        if (!linked) ADD_FAILURE() << error;
    }
    static void TearDownTestSuite() {
        delete root;
        root = nullptr;
        linked = false;
    }
    void SetUp() override {
        ASSERT_TRUE(root && linked);
        Orvel::PathBuilder::SetResourceFolderOverride(root->root.c_str());
        Orvel::PathBuilder::SetDataFolderOverride(testassets::FreeDataFolder().c_str());
        GAME::SpriteFolder::Instance().Refresh();
    }
    void TearDown() override {
        GAME::Animations::Reset();
        Orvel::PathBuilder::SetDataFolderOverride("");
    }
    static inline ResourceRoot* root = nullptr;
    static inline bool linked = false;
};

}  // namespace AnimTest
