#pragma once
// Turns a layout file into a Layout_Scene: the text is unprotected, run
// through the preprocessor (includes and macros), and
// parsed element by element; what an element changes depends on the object
// that is open (item, group, section, placed item, condition, key).
#include <cstdint>

#include "LayoutObjects.h"
#include "engine/core/SimpleXML.h"

namespace Orvel {

class LayoutFromXML : public SimpleXML {
public:
    // Elements nested deeper than this refuse the file: no screen comes near
    // it, and the timelines of nested conditions are walked recursively.
    static constexpr int kMaxDepth = 200;

    // Expands "#include" and "#define" in place; false (with the reason in
    // why) for text that cannot be expanded within the preprocessor's bounds.
    static bool Preprocess(StringDynA& text, StringDynA& why);

    // Reads root + path into the layout; enterMain enters the section "main".
    bool Load(Layout_Scene& layout, const char* path, bool enterMain, int root = RootResources);
    // The same from text already in memory (path is only remembered).
    bool LoadText(Layout_Scene& layout, const char* text, const char* path, bool enterMain);

    bool OnDocumentEnd() override;
    bool OnElementStart(const StringDynA& name, const StringPairs& attributes) override;
    bool OnElementEnd(const StringDynA& name) override;

private:
    void ResetState();
    // Parses for a scene; the reader's own Parse stays reachable beside it.
    using SimpleXML::Parse;
    bool Parse(Layout_Scene& layout, StringDynA& text, bool enterMain);
    // Unprotects, preprocesses and parses; on failure the layout is left
    // empty with the reason as its load error.
    bool Read(Layout_Scene& layout, StringDynA& text, bool enterMain);
    bool Fail(const char* why);
    Layout_If* OpenDefaultCondition();
    Layout_EventsContainer* EventTarget(NameId*& sounds);
    bool PropertyElement(NameId e, const StringDynA& value);
    bool ItemElement(NameId e, const StringDynA& value, const StringPairs& a);
    bool PlacedElement(NameId e, const StringDynA& value, const StringPairs& a);
    bool KeyElement(NameId e, const StringDynA& value, const StringPairs& a);
    bool LayoutElement(NameId e, const StringDynA& value, const StringPairs& a);

    Layout_Scene* layout = nullptr;
    Layout_Item* currentItem = nullptr;
    Layout_Item* currentGroup = nullptr;
    Layout_Animation* currentSection = nullptr;
    Layout_AnimationItem* currentPlaced = nullptr;
    Layout_If* currentCondition = nullptr;
    Layout_Key* currentKey = nullptr;
    Layout_Values* valuesTarget = nullptr;
    Layout_If_Sections* conditionTarget = nullptr;
    bool implicitCondition = false;
    bool startOnLoad = true;
    NameId interpolation = 0;
    float currentColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float globalOffset[3] = {0.0f, 0.0f, 0.0f};
    float vertexOffset[3] = {0.0f, 0.0f, 0.0f};
    float vertexScale[2] = {1.0f, 1.0f};
    float vertexUvScale[2] = {1.0f, 1.0f};
    float vertexUv[2] = {0.0f, 0.0f};
    // Nesting of the open objects, so an end tag closes the right one.
    int depthOfItem = -1, depthOfPlaced = -1;
    // The names of the open elements, to tell a broken document from a whole
    // one: the reader itself reports no syntax errors.
    NameId openNames[kMaxDepth] = {};
    // What makes the document unusable (empty while it is whole so far).
    StringDynA problem;
    bool documentClosed = false;
};

}  // namespace Orvel
