#pragma once
// The minimal push-style XML reader every data file goes through. It builds no
// tree and reports no syntax error: characters run through a state machine and
// virtual handlers receive element starts, element ends and text. Each kind of
// file derives its own reader and overrides the handlers it needs.
#include <cstddef>
#include <cstdint>

#include "Array.h"
#include "NameId.h"
#include "StringPairs.h"
#include "TString.h"
#include "XmlConditions.h"

namespace Orvel {

enum SimpleXML_State : uint8_t {
    SimpleXML_Prolog,
    SimpleXML_Text,
    SimpleXML_TagOpen,
    SimpleXML_TagName,
    SimpleXML_InTag,
    SimpleXML_AttrName,
    SimpleXML_AttrWaitEquals,
    SimpleXML_AttrWaitQuote,
    SimpleXML_AttrValue,
    SimpleXML_Entity,
    SimpleXML_EmptyTagEnd,
    SimpleXML_EndTagName,
    SimpleXML_Comment,
    SimpleXML_CData,
    SimpleXML_SkipToClose,
    SimpleXML_Done,
};

class SimpleXML {
public:
    SimpleXML() = default;
    SimpleXML(const SimpleXML&) = delete;
    SimpleXML& operator=(const SimpleXML&) = delete;

    // Handlers. Only OnDocumentStart can stop a parse (by returning false); the
    // results of the others are ignored.
    virtual bool OnDocumentStart() { return true; }
    // Called once the root element has closed.
    virtual bool OnDocumentEnd() { return true; }
    virtual bool OnElementStart(const StringDynA& name, const StringPairs& attributes);
    // At an end tag, or right after OnElementStart for an empty-element tag.
    virtual bool OnElementEnd(const StringDynA& name);
    // Character data (entities left as written) and CDATA sections.
    virtual bool OnText(const StringDynA& text);

    virtual ~SimpleXML();

    // Parses a NUL-terminated text. True unless OnDocumentStart refused: a
    // truncated or malformed document delivers whatever elements were complete.
    virtual bool Parse(const char* text);
    // Gives the buffers and attributes back (readers call it after a parse).
    virtual void Reset();
    // Why the text last parsed is not one whole document, or null when it is:
    // it holds no elements, its root element is not `root` (when one is
    // named), or it ends before its elements are closed.
    const char* WholeDocumentProblem(const char* root = nullptr);

    // Conditional elements (see XmlConditions.h). Readers that support them
    // pass element starts to Condition and every element end to EndCondition.
    bool Condition(NameId element, const StringDynA& value, const StringDynA& id) {
        return conditions.Condition(element, value, id);
    }
    bool Condition(NameId element, const StringPairs& attributes);
    bool EndCondition(NameId element) { return conditions.EndCondition(element); }
    bool IsActive() const { return conditions.IsActive(); }

    bool keepWhitespace = false;
    bool decodeEntities = true;

    int Depth() const { return depth; }
    uint32_t Line() const { return line; }
    uint32_t Column() const { return column; }

protected:
    XmlConditionStack conditions;

private:
    void Feed(char c);
    // Takes the plain characters at p that the state only collects or skips;
    // returns how many (0: Feed the next one).
    size_t TakePlainRun(const char* p);
    void Push(SimpleXML_State s) { stateStack.Add(s); }
    SimpleXML_State Pop();
    void ResolveEntity();
    void StartElement();
    void NoteRoot();

    SimpleXML_State state = SimpleXML_Prolog;
    Array<SimpleXML_State, DeletePolicy_NoDelete> stateStack;
    size_t position = 0;
    int depth = 0;
    uint32_t line = 1;
    uint32_t column = 0;
    bool afterCarriageReturn = false;
    bool parsing = false;
    StringDynA token;
    StringDynA tagName;
    StringDynA attributeName;
    StringDynA attributeValue;
    StringDynA entityName;
    char quote = '"';
    StringPairs attributes;
    bool rootStarted = false;
    NameId rootId = 0;
    bool rootClosed = false;
    StringDynA problemText;
};

}  // namespace Orvel
