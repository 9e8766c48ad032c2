#pragma once
// The registry of named media: textures, fonts, sounds, music, particle
// effects and sprite animations. Entries are declared in "res.xml" (or
// registered by the game at run time), loaded on the first Get, shared, and
// released by ReleaseUnused when nobody else holds them.
//
// The registry knows objects only as ResourceObject; the layers that own the
// object classes (render, audio) register one factory per kind. A kind
// without a factory is declared like any other, and loading it fails.
#include <cstdint>
#include <memory>

#include "Array.h"
#include "Closure.h"
#include "NameId.h"
#include "ResourceObject.h"
#include "ResourceParameter.h"
#include "TString.h"

namespace Orvel {

enum ResourceKind : int {
    ResourceNone = 0,
    ResourceTexture = 1,
    ResourceMusic = 2,
    ResourceSound = 3,
    ResourceFont = 4,
    ResourceCanvasFont = 5,
    ResourceModel = 6,
    ResourceMovie = 7,
    ResourceParticles = 8,
    ResourceParticles2 = 9,
    ResourceShader = 10,
    ResourceSpriteAnimation = 11,
    ResourceDeviceIds = 12,
    ResourceKindCount = 13,
};

// A file the game cannot start without that is missing or cannot be used:
// the resource list (so the fonts the screens name are not declared), or a
// font when the fallback font cannot stand in for it either. The screens
// would be without words; the game says so and ends (GameManager).
struct StartProblem {
    enum Kind : int {
        None = 0,
        ListUnreadable = 1,  // "res.xml" is missing or cannot be read
        ListDamaged = 2,     // "res.xml" is not a whole resource list
        NoFont = 3,          // neither a font's file nor the fallback font can be read
    };
    Kind kind = None;
    StringDynA file;       // the file at fault (full path)
    bool missing = false;  // it is not there, or is no file this user may read
    StringDynA damage;     // ListDamaged: what is wrong with it
    StringDynA fallback;   // NoFont: the fallback font's file (empty: no other one declared)
    bool fallbackMissing = false;

    // One line that names the file(s) and what is wrong ("res.xml is damaged
    // (it holds no elements)"); files inside the resource folder are named
    // from there unless fullPaths is set.
    void Describe(StringDynA& out, bool fullPaths) const;
    // The same as short lines for the notice in the letters built into the
    // program, with what to do about it.
    void DescribeForNotice(StringDynA& out) const;
    // What to do about any of them.
    static constexpr const char* kRemedy = "install the game again to mend it";
};

class Resource {
public:
    static constexpr uint32_t kParameterCount = 12;

    Resource(NameId id, const char* path, int root);
    virtual ~Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    virtual void ReleaseIfUnused() = 0;
    virtual bool Load() = 0;
    virtual void Reset() = 0;
    virtual bool Restore() = 0;
    virtual ResourceObject* Object() const = 0;
    virtual int Kind() const = 0;

    // Sets a parameter: the first slot with this name or an empty one; dropped
    // when all twelve hold other names.
    static void SetParameter(ResourceParameter* list, NameId name, const char* value);

    NameId id;
    StringDynA fileName;
    bool keep = false;
    ResourceParameter parameters[kParameterCount];
};

// An entry whose object a factory of its kind makes.
class ObjectResource : public Resource {
public:
    ObjectResource(NameId id, const char* path, int root, int kind);
    ~ObjectResource() override;

    void ReleaseIfUnused() override;
    bool Load() override;
    void Reset() override;
    bool Restore() override;
    ResourceObject* Object() const override { return object; }
    int Kind() const override { return kind; }

    // The name of the font entry that stands in for a font whose file cannot
    // be read (declared in res.xml like the others).
    static constexpr const char* kFallbackFont = "fallback_font";

private:
    bool LoadFromFile(ResourceObject* target);
    // A font whose own file failed: the fallback font's file with this entry's
    // parameters (size, colours). Says so on standard error once.
    bool LoadFallbackFont();

    int kind;
    ResourceObject* object = nullptr;  // one reference held while loaded
    StringDynA loadedFrom;             // the file the object came from (the fallback's, when it stands in)
    bool failureReported = false;
    bool fontUnavailable = false;  // neither the font's file nor the fallback could be read
};

// A second name for another entry; shares its object and load state.
class Resource_Alias : public Resource {
public:
    Resource_Alias(NameId aliasId, Resource* aliased);
    void ReleaseIfUnused() override { target->ReleaseIfUnused(); }
    bool Load() override { return target->Load(); }
    void Reset() override { target->Reset(); }
    bool Restore() override { return target->Restore(); }
    ResourceObject* Object() const override { return target->Object(); }
    int Kind() const override { return target->Kind(); }

    Resource* target;
};

class Resources {
public:
    using Factory = ResourceObject* (*)();
    static constexpr const char* kDefinitionsFile = "res.xml";
    // No declaration file the program ships comes near these.
    static constexpr uint32_t kMaxResources = 65536;
    static constexpr size_t kMaxDefinitionsSize = size_t(8) << 20;

    static Resources& Instance();
    // Deletes the registry (program end, tests).
    static void Destroy();

    // The layer that owns a kind's object class makes its objects.
    static void SetFactory(int kind, Factory factory);
    static Factory FactoryFor(int kind);

    Resource* Find(NameId id) const;
    // The loaded object of a kind's entry (loading it now when needed), or null.
    ResourceObject* GetObject(NameId id, int kind);
    // Typed lookup: T names its kind as T::kResourceKind.
    template <typename T>
    T* Get(NameId id) {
        return static_cast<T*>(GetObject(id, T::kResourceKind));
    }
    // "#42" is the entry with id 42; any other name is hashed.
    template <typename T>
    T* GetByName(const char* name) {
        return Get<T>(IdOfName(name));
    }
    static NameId IdOfName(const char* name);
    // The entry's file, or an empty text.
    const StringDynA& GetFileName(NameId id) const;
    // Registers a file of the given kind under a name (the path is used as it
    // is); the existing entry when the name is taken; null for a kind without
    // objects or a file that cannot be opened.
    Resource* Register(const char* name, const char* path, int kind);

    // What the game cannot start without and cannot have (kind None while
    // every font asked for came). The first problem noted stays.
    const StartProblem& GetStartProblem() const { return startProblem; }
    void NoteStartProblem(const StartProblem& problem);
    // True the first time a file is named (a file several entries share is
    // reported once).
    bool FirstReportOf(const StringDynA& path);

    // Reads "res.xml" from the resource folder once; later calls give the
    // first result. A missing or damaged file is reported on standard error
    // (false); what a damaged one declared before the damage stays known.
    bool LoadDefinitions();
    // Reads declarations from a text in the form of "res.xml" (already
    // unprotected); what LoadDefinitions does after reading the file. False
    // when the text is not one whole resource list (a root element "res"
    // that is closed); `damage` then says what is wrong (else it is emptied).
    bool ParseDefinitions(const char* text, StringDynA* damage = nullptr);
    void Clear();
    void ReleaseUnused();
    bool RestoreAll();
    void ReleaseFontGlyphs();

    uint32_t Count() const { return resources.Count(); }
    Resource* At(uint32_t i) const { return i < resources.Count() ? resources[i] : nullptr; }
    // Takes the entry; false (and the entry freed) when the registry is full.
    bool Append(std::unique_ptr<Resource> r);

    // Called with an entry whose object Get has just loaded.
    Closure_1<Resource*> onLoad;
    // May rewrite an id before every lookup.
    Closure_1R<NameId, NameId> idMapper;

    uint32_t matchKey = 0;
    Array<uint32_t, DeletePolicy_NoDelete> idList;

private:
    Resources() = default;
    ~Resources();

    Array<Resource*, DeletePolicy_Delete> resources;
    bool definitionsLoaded = false;
    bool definitionsResult = false;
    // Why the declarations are not whole: empty when the file could not be
    // read at all (definitionsMissing tells whether it is there).
    StringDynA definitionsDamage;
    bool definitionsMissing = false;
    StartProblem startProblem;
    Array<NameId, DeletePolicy_NoDelete> reported;
};

}  // namespace Orvel
