/*
 * Keeps the registry of media declared in res.xml or registered at run time. LoadDefinitions reads
 * the file, unwraps a protected envelope and feeds it to ResourceParser, which appends entries
 * holding a file path and parameters. GetObject later builds each object through the factory set
 * for its kind and loads it on first use, with fonts falling back to another font file. The first
 * problem that prevents a start is kept as a StartProblem for the log and the notice screen.
 * Factories must be set before LoadDefinitions, or preloading entries and later loads fail.
 */
#include "Resources.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "DisplayFacts.h"
#include "FileData.h"
#include "FileSystem.h"
#include "PathBuilder.h"
#include "ProtectedText.h"
#include "SimpleXML.h"

namespace Orvel {

namespace {

// Indexed by kind. Slot 0 is never set, because SetFactory rejects kinds below 1.
Resources::Factory g_factories[ResourceKindCount] = {};
Resources* g_instance = nullptr;

// GetFileName returns a reference, so an empty answer needs an object that outlives the call.
const StringDynA& EmptyText() {
    static const StringDynA empty;
    return empty;
}

// The registry's test of a declared file: a regular file this user may read
// (a folder of that name is no file to load).
bool OpenableFile(const StringDynA& path) {
    // stat follows links, S_ISREG turns down folders and devices, and access checks this user's
    // read permission; an empty path is never openable.
    struct stat st;
    return !path.IsEmpty() && stat(path.CStr(), &st) == 0 && S_ISREG(st.st_mode) && access(path.CStr(), R_OK) == 0;
}

// Only these kinds get objects; items in the other sections (models, movies, second particles,
// shaders, device ids) are not registered as entries.
bool KindHasObjects(int kind) {
    switch (kind) {
        case ResourceTexture:
        case ResourceMusic:
        case ResourceSound:
        case ResourceFont:
        case ResourceCanvasFont:
        case ResourceParticles:
        case ResourceSpriteAnimation: return true;
        default: return false;
    }
}

// The NameId of a text with its letters folded to upper case.
NameId UpperCaseId(const StringDynA& text) {
    // Characters pass through unsigned char, because toupper is undefined for negative values:
    // "ab1" becomes "AB1".
    StringDynA upper(text);
    if (char* c = upper.Data())
        for (; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    return HashName(upper.CStr());
}

// The reader of "res.xml".
class ResourceParser : public SimpleXML {
public:
    explicit ResourceParser(Resources& r) : registry(r) {}

    bool OnElementStart(const StringDynA& name, const StringPairs& attributes) override {
        const NameId element = HashName(name.CStr());
        // Inside a region that a condition turns off, nothing is registered; each element is only
        // handed to Condition so its end matches up.
        if (!IsActive()) {
            Condition(element, attributes);  // keeps nested regions balanced
            return true;
        }
        const StringDynA& value = attributes.Get("value");
        if (element == HashName("res")) {
            conditions.Reset();
            return true;
        }
        const int section = SectionKind(element);
        if (section != ResourceNone) {
            currentKind = section;
            return true;
        }
        if (element == HashName("item")) {
            Item(attributes);
            return true;
        }
        if (element == HashName("param")) {
            // A param inside an item goes to that item. Outside one, it becomes a default of the
            // section, which only items declared after it copy.
            ResourceParameter* list = currentResource ? currentResource->parameters : sectionParameters;
            const StringDynA& id = attributes.Get("id");
            // A param without an id is ignored.
            if (!id.IsEmpty()) Resource::SetParameter(list, HashName(id.CStr()), value.CStr());
            return true;
        }
        if (element == HashName("design_size")) {
            DesignSize(value);
            return true;
        }
        if (element == HashName("alias")) {
            // Only entries declared earlier can be aliased, since the target is looked up while
            // parsing.
            Resource* target = registry.Find(HashName(value.CStr()));
            const StringDynA& id = attributes.Get("id");
            if (target && !id.IsEmpty()) {
                registry.Append(std::make_unique<Resource_Alias>(HashName(id.CStr()), target));
            }
            return true;
        }
        Condition(element, attributes);
        return true;
    }

    bool OnElementEnd(const StringDynA& name) override {
        const NameId element = HashName(name.CStr());
        if (IsActive()) {
            if (SectionKind(element) != ResourceNone) {
                // With matchKey 0, the flag is left as it was.
                if (element == HashName("device_ids") && registry.matchKey != 0) {
                    bool found = false;
                    for (uint32_t i = 0; i < registry.idList.Count() && !found; ++i)
                        found = registry.idList[i] == registry.matchKey;
                    DisplayFacts::Instance().resourceRegistryFlag = found;
                }
                currentKind = ResourceNone;
                // Section defaults and the kind end with their section, so they cannot leak into
                // the next one.
                for (ResourceParameter& p : sectionParameters) p = ResourceParameter();
            } else if (element == HashName("item")) {
                // Later params then count as section defaults again.
                currentResource = nullptr;
            }
        }
        // This runs in active and inactive regions alike, so nested conditions stay balanced.
        EndCondition(element);
        return true;
    }

private:
    static int SectionKind(NameId element) {
        static const struct {
            const char* name;
            int kind;
        } kSections[] = {
            {"textures", ResourceTexture},
            {"music", ResourceMusic},
            {"sounds", ResourceSound},
            {"fonts", ResourceFont},
            {"canvas_fonts", ResourceCanvasFont},
            {"models", ResourceModel},
            {"movies", ResourceMovie},
            {"particles", ResourceParticles},
            {"particles2", ResourceParticles2},
            {"shaders", ResourceShader},
            {"spriteanimation", ResourceSpriteAnimation},
            {"device_ids", ResourceDeviceIds},
        };
        // Each name is hashed on every call; an unknown element gives ResourceNone and falls
        // through to the other checks.
        for (const auto& s : kSections)
            if (HashName(s.name) == element) return s.kind;
        return ResourceNone;
    }

    void Item(const StringPairs& attributes) {
        currentResource = nullptr;
        const StringDynA& value = attributes.Get("value");
        if (currentKind == ResourceDeviceIds) {
            // A device id entry holds only the id folded to upper case, capped at kMaxResources.
            if (registry.idList.Count() < Resources::kMaxResources)
                registry.idList.Add(UpperCaseId(attributes.Get("id")));
            return;
        }
        if (!KindHasObjects(currentKind) || registry.Count() >= Resources::kMaxResources) return;
        // Without an id, the file name up to its first dot is used: value "icons.png" gives
        // "icons".
        StringDynA name(attributes.Get("id"));
        if (name.IsEmpty()) {
            name = value;
            name.CutAtFirst('.');
        }
        auto made = std::make_unique<ObjectResource>(HashName(name.CStr()), value.CStr(), RootResources, currentKind);
        // A font stays declared without its file: the fallback font stands in
        // for it when it is asked for, and the missing file is named then.
        if (value.IsEmpty() || (currentKind != ResourceFont && !OpenableFile(made->fileName))) return;
        // Defaults are copied up to the first empty slot; the item's own params, read afterwards,
        // replace them by id.
        for (uint32_t i = 0; i < Resource::kParameterCount && sectionParameters[i].id != 0; ++i)
            made->parameters[i] = sectionParameters[i];
        Resource* r = made.get();
        // When the registry is full, made is destroyed here and currentResource stays null.
        if (!registry.Append(std::move(made))) return;
        currentResource = r;
        // keep stops ReleaseUnused from freeing the object; preload keeps the object too, and
        // loads it now.
        if (attributes.Get("keep").ToBool()) {
            r->keep = true;
        } else if (attributes.Get("preload").ToBool()) {
            r->keep = true;
            // A font without its file waits for its first use: the fallback
            // may be declared further on.
            if (OpenableFile(r->fileName)) r->Load();
        }
    }

    void DesignSize(const StringDynA& value) {
        if (currentKind != ResourceTexture) return;
        int w = 0, h = 0;
        // Only a "w,h" pair counts, and only once the surface size is known.
        if (std::sscanf(value.CStr(), "%d,%d", &w, &h) != 2) return;
        const DisplayFacts& facts = DisplayFacts::Instance();
        if (facts.surfaceWidth <= 0 || facts.surfaceHeight <= 0) return;
        // How many times the design is larger than the surface: a 1920 x 1080
        // design on 960 x 540 gives 2, on 1920 x 1200 gives 1, and on a surface
        // larger both ways 0.
        const int x = w / facts.surfaceWidth, y = h / facts.surfaceHeight;
        StringDynA text;
        text.Format("%d", x > y ? x : y);
        // As a section default, down_scale reaches only the textures declared after it.
        Resource::SetParameter(sectionParameters, HashName("down_scale"), text.CStr());
    }

    Resources& registry;
    Resource* currentResource = nullptr;
    int currentKind = ResourceNone;
    // The section's defaults, in the same slot layout as an entry's parameters.
    ResourceParameter sectionParameters[Resource::kParameterCount];
};

}  // namespace

// --- What the game cannot start without ---------------------------------

namespace {

// A file inside the resource folder by its name there (fonts/Lato-Bold.ttf).
const char* ShownName(const StringDynA& path, bool fullPath) {
    const StringDynA& root = PathBuilder::Instance().Root(RootResources);
    // The resource root is cut off only when the path is longer than it: root "/game/res/" and
    // "/game/res/fonts/a.ttf" give "fonts/a.ttf".
    if (!fullPath && !root.IsEmpty() && path.StartsWith(root.CStr()) && path.Length() > root.Length())
        return path.CStr() + root.Length();
    return path.CStr();
}

}  // namespace

// A one-line form; for None, out becomes empty.
void StartProblem::Describe(StringDynA& out, bool fullPaths) const {
    const char* name = ShownName(file, fullPaths);
    switch (kind) {
        case None: out.Clear(); break;
        case ListUnreadable: out.Format("%s %s", name, missing ? "is missing" : "cannot be read"); break;
        case ListDamaged:
            out.Format("%s is damaged", name);
            if (!damage.IsEmpty()) out.AppendFormat(" (%s)", damage.CStr());
            break;
        case NoFont:
            out.Format("no font can be read: %s %s", name, missing ? "is missing" : "is damaged");
            if (fallback.IsEmpty())
                out.Append(" and no other font can stand in for it");
            else
                out.AppendFormat(", and the fallback font %s %s too", ShownName(fallback, fullPaths),
                                 fallbackMissing ? "is missing" : "is damaged");
            break;
    }
}

void StartProblem::DescribeForNotice(StringDynA& out) const {
    out.Set("Detonaut cannot start:\n");
    const char* name = ShownName(file, false);
    switch (kind) {
        // None gives empty text, without the remedy line.
        case None: out.Clear(); return;
        case ListUnreadable: out.AppendFormat("%s %s.\n", name, missing ? "is missing" : "cannot be read"); break;
        case ListDamaged: out.AppendFormat("%s is damaged.\n", name); break;
        case NoFont:
            out.AppendFormat("No font can be read.\n%s %s,\n", name, missing ? "is missing" : "is damaged");
            if (fallback.IsEmpty())
                out.Append("and no other font can stand in for it.\n");
            else
                out.AppendFormat("and the fallback font %s\n%s too.\n", ShownName(fallback, false),
                                 fallbackMissing ? "is missing" : "is damaged");
            break;
    }
    out.AppendFormat("Please %s.\n\nPress any key to end.", kRemedy);
}

// --- Entries -------------------------------------------------------------

Resource::Resource(NameId resourceId, const char* path, int root) : id(resourceId) {
    // A bare file name is folded to lower case, so "Icons.PNG" becomes "icons.png"; a name with a
    // folder keeps its case.
    StringDynA p(path ? path : "");
    if (!p.Contains('/') && !p.Contains('\\'))
        if (char* c = p.Data())
            for (; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    // Build's buffer is reused by its next call, so the path is copied into fileName. An empty
    // path leaves fileName empty.
    if (!p.IsEmpty()) fileName = PathBuilder::Instance().Build(p.CStr(), root);
}

void Resource::SetParameter(ResourceParameter* list, NameId name, const char* value) {
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        // Takes the first slot that has this id or is empty. When all kParameterCount slots hold
        // other ids, the value is dropped.
        if (list[i].id != name && list[i].id != 0) continue;
        list[i].id = name;
        list[i].text.Set(value ? value : "");
        // valueId is the hash of the stored text, so an empty value also gets the hash of "".
        list[i].valueId = HashName(list[i].text.CStr());
        return;
    }
}

ObjectResource::ObjectResource(NameId resourceId, const char* path, int root, int objectKind)
    : Resource(resourceId, path, root), kind(objectKind) {}

ObjectResource::~ObjectResource() {
    // Gives back the reference the entry holds.
    if (object) object->Release();
}

void ObjectResource::ReleaseIfUnused() {
    // Frees the object only when the entry holds its sole reference and the entry is not kept; a
    // smart pointer elsewhere keeps it alive.
    if (!object || keep || object->RefCount() != 1) return;
    object->Release();
    object = nullptr;
}

bool ObjectResource::LoadFromFile(ResourceObject* target) {
    // Once a fallback font stands in, loads and restores keep reading its file. RootNone is used
    // because both paths are already built.
    const StringDynA& path = loadedFrom.IsEmpty() ? fileName : loadedFrom;
    FileData file(path.CStr(), RootNone);
    if (!file.IsLoaded() || file.Size() == 0) return false;
    // Options are handed over before each load, restores included.
    target->SetOptions(parameters, kParameterCount);
    return target->LoadResource(file);
}

bool ObjectResource::LoadFallbackFont() {
    Resources& registry = Resources::Instance();
    const Resource* fallback = registry.Find(HashName(kFallbackFont));
    // The fallback must be a different font entry with a different file; otherwise there is
    // nothing else to try.
    const bool other = fallback && fallback != this && fallback->Kind() == ResourceFont &&
                       !fallback->fileName.IsEmpty() && !fallback->fileName.Equals(fileName);
    bool loaded = false;
    if (other) {
        loadedFrom = fallback->fileName;
        ResourceObject* made = Resources::FactoryFor(kind)();
        if (made && LoadFromFile(made)) {
            object = made;
            loaded = true;
        } else {
            if (made) made->Release();
            // Cleared so that the next load does not read the failed fallback path.
            loadedFrom.Clear();
        }
    }
    // This is set on success as well, so Load's guard only stops entries that have nothing left to
    // try.
    fontUnavailable = !loaded;
    const bool missing = !OpenableFile(fileName);
    if (!loaded) {
        StartProblem problem;
        problem.kind = StartProblem::NoFont;
        problem.file = fileName;
        problem.missing = missing;
        if (other) {
            problem.fallback = fallback->fileName;
            problem.fallbackMissing = !OpenableFile(fallback->fileName);
        }
        // Only the first problem of the run is kept, so a later font failure does not replace it.
        registry.NoteStartProblem(problem);
    }
    // Once per entry, and once per file however many entries name it.
    if (failureReported) return loaded;
    failureReported = true;
    // FirstReportOf keys on the path, so entries that share a failing file print one line between
    // them.
    if (!registry.FirstReportOf(fileName)) return loaded;
    const char* what = missing ? "is missing" : "cannot be read";
    if (loaded)
        std::fprintf(stderr, "detonaut: the font file %s %s; the fallback font %s stands in for it\n", fileName.CStr(),
                     what, loadedFrom.CStr());
    else if (other)
        std::fprintf(stderr, "detonaut: the font file %s %s, and the fallback font %s cannot be read either\n",
                     fileName.CStr(), what, fallback->fileName.CStr());
    else
        std::fprintf(stderr, "detonaut: the font file %s %s (there is no other fallback font)\n", fileName.CStr(),
                     what);
    return loaded;
}

bool ObjectResource::Load() {
    // An existing object is only checked and refilled if a lost context emptied it.
    if (object) return Restore();
    const Resources::Factory make = Resources::FactoryFor(kind);
    if (!make) return false;
    // A font neither its file nor the fallback could give is not read again every frame.
    if (kind == ResourceFont && fontUnavailable) return false;
    ResourceObject* made = make();
    if (!made) return false;
    // Each fresh load tries the entry's own file first, not an earlier fallback.
    loadedFrom.Clear();
    if (!LoadFromFile(made)) {
        made->Release();
        // A damaged face must not leave its texts invisible.
        return kind == ResourceFont && LoadFallbackFont();
    }
    object = made;
    return true;
}

void ObjectResource::Reset() {
    // The object stays and is refilled by the next Restore or Load.
    if (object) object->ResetResource();
}

bool ObjectResource::Restore() {
    if (!object || object->IsIntact()) return true;
    // Refilling the same object keeps pointers held elsewhere valid.
    return LoadFromFile(object);
}

Resource_Alias::Resource_Alias(NameId aliasId, Resource* aliased) : Resource(aliasId, "", RootNone), target(aliased) {
    // An alias has no file of its own, so GetFileName gives an empty text for it.
    fileName.Clear();
}

// --- The registry --------------------------------------------------------

Resources& Resources::Instance() {
    if (!g_instance) {
        g_instance = new Resources();
        // Destroy is registered with each new instance, so a later Instance after Destroy is
        // deleted at exit too.
        std::atexit(Destroy);
    }
    return *g_instance;
}

void Resources::Destroy() {
    // Nulling the pointer makes a later Instance build a fresh registry.
    delete g_instance;
    g_instance = nullptr;
}

Resources::~Resources() { Clear(); }

void Resources::SetFactory(int kind, Factory factory) {
    // Kinds outside 1 to ResourceKindCount - 1 are ignored.
    if (kind > 0 && kind < ResourceKindCount) g_factories[kind] = factory;
}

Resources::Factory Resources::FactoryFor(int kind) {
    return kind > 0 && kind < ResourceKindCount ? g_factories[kind] : nullptr;
}

bool Resources::Append(std::unique_ptr<Resource> r) {
    // Ownership moves in; when the entry is refused, the unique_ptr destroys it.
    return r && resources.Count() < kMaxResources && resources.Add(std::move(r));
}

Resource* Resources::Find(NameId id) const {
    // With duplicate ids, the first entry declared wins.
    for (uint32_t i = 0; i < resources.Count(); ++i)
        if (resources[i]->id == id) return resources[i];
    return nullptr;
}

void Resources::NoteStartProblem(const StartProblem& problem) {
    if (startProblem.kind == StartProblem::None && problem.kind != StartProblem::None) startProblem = problem;
}

bool Resources::FirstReportOf(const StringDynA& path) {
    const NameId id = HashName(path.CStr());
    for (uint32_t i = 0; i < reported.Count(); ++i)
        if (reported[i] == id) return false;
    // Once the list is full, a new path counts as first every time, so its message is printed
    // again.
    if (reported.Count() < kMaxResources) reported.Add(id);
    return true;
}

ResourceObject* Resources::GetObject(NameId id, int kind) {
    // The mapper can redirect ids before the lookup.
    if (idMapper.IsSet()) id = idMapper.Invoke(id);
    Resource* r = Find(id);
    // Without a whole res.xml the fonts the screens name are not declared:
    // the list is at fault, not the fonts.
    if (!r && kind == ResourceFont && definitionsLoaded && !definitionsResult) {
        StartProblem problem;
        problem.kind = definitionsDamage.IsEmpty() ? StartProblem::ListUnreadable : StartProblem::ListDamaged;
        problem.file = PathBuilder::Instance().Build(kDefinitionsFile, RootResources);
        problem.missing = definitionsMissing;
        problem.damage = definitionsDamage;
        NoteStartProblem(problem);
    }
    // An id declared under another kind gives nothing, rather than an object of the wrong type.
    if (!r || r->Kind() != kind) return nullptr;
    const bool wasLoaded = r->Object() != nullptr;
    if (!r->Load()) return nullptr;
    // onLoad fires only when the object was just made, not after a restore.
    if (!wasLoaded && onLoad.IsSet()) onLoad.Invoke(r);
    return r->Object();
}

NameId Resources::IdOfName(const char* name) {
    if (!name) return 0;
    // "#42" gives the id 42 directly; text after '#' that is not a number gives 0.
    if (name[0] == '#') return static_cast<NameId>(std::strtoul(name + 1, nullptr, 10));
    return HashName(name);
}

const StringDynA& Resources::GetFileName(NameId id) const {
    const Resource* r = Find(id);
    return r ? r->fileName : EmptyText();
}

Resource* Resources::Register(const char* name, const char* path, int kind) {
    if (!name || !path || !KindHasObjects(kind)) return nullptr;
    const NameId id = HashName(name);
    // An existing id returns the entry already there, even if it has another path or kind.
    if (Resource* existing = Find(id)) return existing;
    auto made = std::make_unique<ObjectResource>(id, path, RootNone, kind);
    Resource* r = made.get();
    // Register fails when the file cannot be opened; the entry is then dropped and never kept.
    if (!OpenableFile(r->fileName) || !Append(std::move(made))) return nullptr;
    return r;
}

bool Resources::LoadDefinitions() {
    // The first outcome is kept until Clear. Clear also drops entries added by Register, so
    // Register should follow this call.
    if (definitionsLoaded) return definitionsResult;
    Clear();
    definitionsLoaded = true;
    StringDynA path(PathBuilder::Instance().Build(kDefinitionsFile, RootResources));
    std::vector<uint8_t> bytes;
    // A read can fail because the file is larger than kMaxDefinitionsSize; OpenableFile then tells
    // a missing file from an unreadable one.
    if (!ReadFilePath(path.CStr(), bytes, kMaxDefinitionsSize)) {
        definitionsMissing = !OpenableFile(path);
        std::fprintf(stderr, "detonaut: %s %s; only the media the game registers itself are known\n", path.CStr(),
                     definitionsMissing ? "is missing" : "cannot be read");
        definitionsResult = false;
        return false;
    }
    StringDynA text;
    text.Set(bytes.data(), static_cast<int>(bytes.size()));
    StringDynA damage;
    // Unprotect passes plain text through unchanged, so both stored forms are accepted.
    if (!Unprotect(text))
        damage.Set("its protected text is damaged");
    else
        ParseDefinitions(text.CStr(), &damage);
    if (!damage.IsEmpty()) {
        definitionsDamage = damage;
        // What was declared before the damage stays: with the fonts and
        // pictures read so far the screens can still say what is wrong.
        std::fprintf(stderr,
                     "detonaut: %s is damaged (%s); only the %u media declared before the damage are known; "
                     "install the game's resources again to mend it\n",
                     path.CStr(), damage.CStr(), static_cast<unsigned>(resources.Count()));
        definitionsResult = false;
        return false;
    }
    definitionsResult = true;
    return true;
}

bool Resources::ParseDefinitions(const char* text, StringDynA* damage) {
    ResourceParser parser(*this);
    parser.Parse(text ? text : "");
    parser.Reset();
    // Whatever was appended during parsing stays; a non-null text from WholeDocumentProblem is
    // taken as the reason for the damage.
    const char* why = parser.WholeDocumentProblem("res");
    if (damage) damage->Set(why ? why : "");
    return why == nullptr;
}

void Resources::Clear() {
    // Destroying the entries releases the objects they hold.
    resources.Clear();
    startProblem = StartProblem();
    reported.Clear();
    definitionsDamage.Clear();
    definitionsMissing = false;
    idList.Clear();
    // With both flags reset, the next LoadDefinitions reads the file again.
    definitionsLoaded = false;
    definitionsResult = false;
}

void Resources::ReleaseUnused() {
    for (uint32_t i = 0; i < resources.Count(); ++i) resources[i]->ReleaseIfUnused();
}

bool Resources::RestoreAll() {
    bool all = true;
    // Restore runs first, so a failure does not stop the remaining entries from being restored.
    for (uint32_t i = 0; i < resources.Count(); ++i) all = resources[i]->Restore() && all;
    return all;
}

void Resources::ReleaseFontGlyphs() {
    for (uint32_t i = 0; i < resources.Count(); ++i) {
        Resource* r = resources[i];
        // Only fonts already loaded are touched; the rest have no glyphs to free.
        if (r->Kind() == ResourceFont && r->Object()) r->Object()->ReleaseLanguageParts();
    }
}

}  // namespace Orvel
