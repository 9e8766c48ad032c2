#pragma once
// The game's shared reader for its element-per-property files under xml/: every
// element is handed to an XMLInterface as its name id and "value" attribute.
#include <cstddef>

#include "engine/core/NameId.h"
#include "engine/core/SimpleXML.h"
#include "engine/core/TString.h"

namespace GAME {

class XMLInterface {
public:
    // The name the last Load was asked for.
    Orvel::StringDynA fileName;

    // The first element of the file; false keeps its value from OnValue.
    virtual bool OnRoot(Orvel::NameId id) = 0;
    // After a complete parse; its result is the result of the load.
    virtual bool OnFinish() { return true; }
    virtual bool OnValue(Orvel::NameId id, const Orvel::StringDynA& value) = 0;
    virtual bool OnClose(Orvel::NameId) { return true; }
    virtual ~XMLInterface() = default;
};

class XML : public Orvel::SimpleXML {
public:
    // Larger files are refused: the game's lists are a few kilobytes.
    static constexpr size_t kMaxFileSize = 16u << 20;

    static XML& Instance();

    // Reads "xml/" + name from the resources folder, with ".xml" appended
    // unless the name's fourth-last character is ".". A protected file is
    // unwrapped first. False when the file is missing or damaged, the name
    // leaves the resources folder, or a load is already running; otherwise the
    // result of the interface's OnFinish.
    bool Load(const char* fileName, XMLInterface* target);
    // The same for a complete path (tests, tools); fileName is set to the path.
    bool LoadPath(const char* path, XMLInterface* target);
    // The same for a text in memory (no file, not protected).
    bool LoadText(const char* text, XMLInterface* target);

    // The relative name Load reads for fileName: "xml/<name>[.xml]"; false
    // (and an empty out) for an empty name, an absolute one or one with a ".."
    // part, which could reach outside the resources folder.
    static bool BuildName(const char* fileName, Orvel::StringDynA& out);

protected:
    bool OnElementStart(const Orvel::StringDynA& name, const Orvel::StringPairs& attributes) override;
    bool OnElementEnd(const Orvel::StringDynA& name) override;

private:
    bool ReadAndDeliver(const char* path, XMLInterface* target);
    bool Deliver(const char* text, XMLInterface* target);

    XMLInterface* target = nullptr;
    bool sawRoot = false;
    bool busy = false;
};

}  // namespace GAME
