/*
 * Reads the program's name and version number. Load reads the file from the resource folder into a
 * string and hands it to Parse. Parse runs a SimpleXML reader whose element callback writes
 * straight into the VersionInfo it was built on.
 */
#include "VersionInfo.h"

#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/NameId.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/SimpleXML.h"

namespace Orvel {

namespace {

class VersionInfoFromXML : public SimpleXML {
public:
    explicit VersionInfoFromXML(VersionInfo& v) : info(v) {}
    bool OnElementStart(const StringDynA& name, const StringPairs& attributes) override {
        const NameId id = HashName(name.CStr());
        if (id == HashName("ver"))
            info.ver = attributes.Get("value").ToUInt();
        else if (id == HashName("name"))
            info.name = attributes.Get("value");
        return true;
    }

private:
    VersionInfo& info;
};

}  // namespace

// Both fields are cleared first, so a failed parse never leaves values from an earlier file.
bool VersionInfo::Parse(const char* text) {
    name.Clear();
    ver = 0;
    VersionInfoFromXML reader(*this);
    const bool ok = reader.Parse(text ? text : "");
    reader.Reset();
    // A parse succeeds only with both fields set: a name with ver 0, or a ver without a name,
    // counts as a failure even when the XML itself parsed.
    return ok && !name.IsEmpty() && ver != 0;
}

void VersionInfo::FormatNumber(StringDynA& out) const {
    // Minor and patch take two decimal digits each, so ver 10203 prints as 1.2.3.
    out.Format("%u.%u.%u", ver / 10000u, (ver / 100u) % 100u, ver % 100u);
}

bool VersionInfo::Load() {
    std::vector<uint8_t> bytes;
    if (!ReadFile(kFileName, RootResources, bytes, kMaxFileSize)) {
        name.Clear();
        ver = 0;
        return false;
    }
    StringDynA text;
    text.Set(bytes.data(), static_cast<int>(bytes.size()));
    return Parse(text.CStr());
}

}  // namespace Orvel
