/*
 * Loads the game's xml files and turns each element into calls on an XMLInterface. Load checks the
 * name with BuildName, resolves it under the resources root and reads it; ReadAndDeliver unwraps
 * protected text; Deliver runs the SimpleXML parse with the target set, during which
 * OnElementStart and OnElementEnd forward name ids and "value" attributes. The busy flag makes the
 * single instance refuse a second load while one runs, including one started from inside a
 * callback.
 */
#include "XML.h"

#include <cstring>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/ProtectedText.h"

namespace GAME {

XML& XML::Instance() {
    static XML xml;
    return xml;
}

bool XML::BuildName(const char* fileName, Orvel::StringDynA& out) {
    out.Clear();
    // Null, empty and absolute names (a leading slash or backslash) are refused before anything is
    // built.
    if (!fileName || !fileName[0] || fileName[0] == '/' || fileName[0] == '\\') return false;
    // Reject ".." as a whole path part ("a/../b", "..\\x"), not inside a name ("a..b").
    const size_t n = std::strlen(fileName);
    for (size_t i = 0; i + 1 < n; ++i) {
        if (fileName[i] != '.' || fileName[i + 1] != '.') continue;
        const bool startsPart = i == 0 || fileName[i - 1] == '/' || fileName[i - 1] == '\\';
        // "a/../b" has ".." at index 1 with a separator on both sides and is refused; in "a..b"
        // the dots touch letters and the name is kept.
        const bool endsPart = i + 2 == n || fileName[i + 2] == '/' || fileName[i + 2] == '\\';
        if (startsPart && endsPart) return false;
    }
    out.Set("xml/");
    out.Append(fileName);
    // "sounds.xml" is kept as it is; "world03" becomes "xml/world03.xml".
    if (!(n >= 5 && fileName[n - 4] == '.')) out.Append(".xml");
    return true;
}

bool XML::Load(const char* fileName, XMLInterface* iface) {
    if (!iface) return false;
    if (busy) return false;
    // fileName is set even when BuildName then refuses the name.
    iface->fileName.Set(fileName);
    Orvel::StringDynA name;
    if (!BuildName(fileName, name)) return false;
    const Orvel::StringDynA path(Orvel::PathBuilder::Instance().Build(name.CStr(), Orvel::RootResources));
    return ReadAndDeliver(path.CStr(), iface);
}

bool XML::LoadPath(const char* path, XMLInterface* iface) {
    if (!iface || busy) return false;
    iface->fileName.Set(path);
    return ReadAndDeliver(path, iface);
}

bool XML::LoadText(const char* text, XMLInterface* iface) {
    if (!iface || busy || !text) return false;
    return Deliver(text, iface);
}

bool XML::ReadAndDeliver(const char* path, XMLInterface* iface) {
    std::vector<uint8_t> bytes;
    if (!Orvel::ReadFilePath(path, bytes, kMaxFileSize)) return false;
    Orvel::StringDynA text;
    text.Set(bytes.data(), static_cast<int>(bytes.size()));
    bytes.clear();
    // The raw bytes are released before parsing, so the file is not held twice while the text is
    // parsed.
    bytes.shrink_to_fit();
    // A protected text is unwrapped in place; if that fails the load fails and no callback is
    // made.
    if (!Orvel::Unprotect(text)) return false;
    return Deliver(text.CStr(), iface);
}

bool XML::Deliver(const char* text, XMLInterface* iface) {
    busy = true;
    target = iface;
    sawRoot = false;
    const bool parsed = Parse(text);
    target = nullptr;
    // busy is cleared before OnFinish runs, so OnFinish may itself start another load.
    Reset();
    busy = false;
    // OnFinish is called only when the parse succeeded.
    return parsed && iface->OnFinish();
}

bool XML::OnElementStart(const Orvel::StringDynA& name, const Orvel::StringPairs& attributes) {
    // Elements parsed while no load is running reach no interface.
    if (!target) return true;
    const Orvel::NameId id = Orvel::HashName(name.CStr());
    if (!sawRoot) {
        sawRoot = true;
        // A refused root only skips the root's value: parsing goes on and every later element
        // still reaches OnValue.
        if (!target->OnRoot(id)) return true;
    }
    target->OnValue(id, attributes.Get("value"));
    return true;
}

bool XML::OnElementEnd(const Orvel::StringDynA& name) {
    if (target) target->OnClose(Orvel::HashName(name.CStr()));
    return true;
}

}  // namespace GAME
