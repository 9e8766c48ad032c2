/*
 * Runs the push reader. Parse resets all per-document state, then walks the text: TakePlainRun
 * swallows runs that the current state only collects or skips, and Feed, the state machine, takes
 * every other character. Feed keeps a stack of states to return to: entering a tag pushes the
 * state to resume after it, and an entity pushes the attribute-value state. Element starts, ends
 * and text reach the virtual handlers as each completes. The first element started is noted as the
 * root, and the walk stops once depth returns to zero at a closing tag; OnDocumentEnd then runs,
 * and WholeDocumentProblem can judge the result.
 */
#include "SimpleXML.h"

#include <cstring>

namespace Orvel {

namespace {

// Only space and tab count here, so a line end inside a tag is appended to a tag or attribute name
// like any other character.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

SimpleXML::~SimpleXML() = default;

bool SimpleXML::OnElementStart(const StringDynA&, const StringPairs&) { return true; }
bool SimpleXML::OnElementEnd(const StringDynA&) { return true; }
bool SimpleXML::OnText(const StringDynA&) { return true; }

// A missing "value" or "id" attribute comes through as the shared empty string of
// StringPairs::Get.
bool SimpleXML::Condition(NameId element, const StringPairs& attrs) {
    return conditions.Condition(element, attrs.Get("value"), attrs.Get("id"));
}

// The clearing at the start of Parse keeps the buffers for reuse; this frees their memory instead.
// State and counters are left as they are, because the next Parse sets them again.
void SimpleXML::Reset() {
    token.FreeBuffer();
    tagName.FreeBuffer();
    attributeName.FreeBuffer();
    attributeValue.FreeBuffer();
    entityName.FreeBuffer();
    attributes.Clear();
    stateStack.Clear();
}

// An empty stack yields Text rather than failing, so every Pop has a state to return.
SimpleXML_State SimpleXML::Pop() {
    const uint32_t n = stateStack.Count();
    if (n == 0) return SimpleXML_Text;
    return stateStack.DetachAt(n - 1);
}

bool SimpleXML::Parse(const char* text) {
    // A handler that starts another parse on the same reader would wreck the
    // state of the one running.
    if (parsing) return false;
    // Clear keeps each buffer's memory, so repeated parses reuse it.
    token.Clear();
    tagName.Clear();
    attributeName.Clear();
    attributeValue.Clear();
    entityName.Clear();
    attributes.Clear();
    stateStack.Clear();
    depth = 0;
    column = 0;
    line = 1;
    position = 0;
    afterCarriageReturn = false;
    state = SimpleXML_Prolog;
    rootStarted = rootClosed = false;
    rootId = 0;
    // A previous document that ended inside a conditional element must not
    // leave this one hidden.
    conditions.Reset();

    // A refusal returns before anything is read and before parsing is set, so the reader stays
    // usable.
    if (!OnDocumentStart()) return false;
    parsing = true;
    if (text) {
        // The loop stops at the terminating NUL or once the root has closed. Text after the root,
        // even a second element, is therefore never read.
        while (state != SimpleXML_Done && text[position] != 0) {
            const size_t run = TakePlainRun(text + position);
            if (run > 0) {
                position += run;
                continue;
            }
            const char c = text[position++];
            Feed(c);
        }
    }
    parsing = false;
    // OnDocumentEnd runs only when the root closed. A truncated text still returns true, and
    // WholeDocumentProblem then reports that it ended early.
    if (state == SimpleXML_Done) {
        rootClosed = true;
        OnDocumentEnd();
    }
    return true;
}

// Checks run in order: an element started, the root's hashed name matches, the root closed. The
// first failure wins, so a wrong root is reported even when the text is also cut short. The
// formatted text lives in problemText until the next call formats it.
const char* SimpleXML::WholeDocumentProblem(const char* root) {
    if (!rootStarted) return "it holds no elements";
    if (root && rootId != HashName(root)) {
        problemText.Format("its root element is not <%s>", root);
        return problemText.CStr();
    }
    if (!rootClosed) return "it ends before its elements are closed";
    return nullptr;
}

// The first element that starts is taken as the root, even after a stray end
// tag: nothing is read once the root has closed.
void SimpleXML::NoteRoot() {
    if (rootStarted) return;
    rootStarted = true;
    // Only the hash is kept, so the root is compared by HashName, not by its text.
    rootId = HashName(tagName.CStr());
}

// Depth rises before the handler runs, so Depth() inside OnElementStart counts the element itself:
// the root is seen at depth 1.
void SimpleXML::StartElement() {
    ++depth;
    NoteRoot();
    OnElementStart(tagName, attributes);
    // The name and attributes are cleared right after the handler, so a handler must copy whatever
    // it keeps.
    tagName.Clear();
    attributes.Clear();
}

// Runs when ';' closes the name, and appends the result to the value being collected. A name that
// is not listed and does not start with '#' adds nothing, so "&foo;" simply vanishes.
void SimpleXML::ResolveEntity() {
    const char* e = entityName.CStr();
    if (entityName.Equals("lt")) {
        token.AppendChar('<');
    } else if (entityName.Equals("gt")) {
        token.AppendChar('>');
    } else if (entityName.Equals("amp")) {
        token.AppendChar('&');
    } else if (entityName.Equals("quot")) {
        token.AppendChar('"');
    } else if (entityName.Equals("apos")) {
        token.AppendChar('\'');
    } else if (e[0] == '#') {
        // Decimal only: "#x41" reads as code 0. The code is taken as one byte.
        uint32_t code = 0;
        // Example: "&#65;" appends 'A'; "&#300;" gives 300 & 0xFF = 44, which is ','.
        for (const char* p = e + 1; *p >= '0' && *p <= '9'; ++p) code = code * 10u + static_cast<uint32_t>(*p - '0');
        token.AppendChar(static_cast<char>(code & 0xFFu));
    }
}

size_t SimpleXML::TakePlainRun(const char* p) {
    // Most of a document is runs of characters that Feed would only append to
    // the token (texts, comments, values) or skip: take such a run at once.
    // Line ends and every character a state reacts to stop it, so lines,
    // columns and the token come out as one character at a time would make
    // them.
    size_t n = 0;
    bool keep = true;
    switch (state) {
        case SimpleXML_Prolog:
            // In the prolog and while skipping a declaration the characters are dropped (keep is
            // false), so the token does not grow.
            n = std::strcspn(p, "<\r\n");
            keep = false;
            break;
        case SimpleXML_SkipToClose:
            n = std::strcspn(p, ">\r\n");
            keep = false;
            break;
        case SimpleXML_Text: n = std::strcspn(p, "<\r\n"); break;
        case SimpleXML_Comment:
        // Comments and CDATA stop at every '>', so that Feed can check whether the token ends with
        // "--" or "]]".
        case SimpleXML_CData: n = std::strcspn(p, ">\r\n"); break;
        case SimpleXML_AttrValue: {
            // A blank stays a blank either way; tabs may become one.
            const char stops[] = {quote, '\t', '\r', '\n', decodeEntities ? '&' : '\n', 0};
            n = std::strcspn(p, stops);
            break;
        }
        // Names, entities and tag states react to almost every character, so they go through Feed
        // one character at a time.
        default: return 0;
    }
    if (n == 0) return 0;
    // The token's length is an int: a run past a gigabyte goes in parts.
    if (n > (size_t(1) << 30)) n = size_t(1) << 30;
    if (keep) token.Append(p, static_cast<int>(n));
    // Runs never hold line ends, so only the column moves. A run also ends a pending CR, so a
    // later LF counts as its own line.
    column += static_cast<uint32_t>(n);
    afterCarriageReturn = false;
    return n;
}

void SimpleXML::Feed(char c) {
    // Line ends: CR becomes LF, an LF right after a CR is dropped.
    if (c == '\r') {
        // Example: "a\r\nb" counts one new line. The CR raises line and becomes LF, and the LF
        // right after it is dropped.
        c = '\n';
        ++line;
        column = 0;
        afterCarriageReturn = true;
    } else if (c == '\n') {
        if (afterCarriageReturn) {
            afterCarriageReturn = false;
            return;
        }
        ++line;
        column = 0;
    } else {
        afterCarriageReturn = false;
        ++column;
    }

    switch (state) {
        case SimpleXML_Prolog:
            if (c == '<') {
                // The state to return to after the tag is pushed now; the tag's own states then
                // run until '>' pops it.
                Push(SimpleXML_Text);
                state = SimpleXML_TagOpen;
            }
            break;

        case SimpleXML_Text:
            if (c == '<') {
                Push(SimpleXML_Text);
                state = SimpleXML_TagOpen;
                // Text is delivered only when a '<' follows it, so text after the last tag of an
                // unclosed document never reaches OnText.
                if (!token.IsEmpty()) {
                    OnText(token);
                    token.Clear();
                }
            } else {
                token.AppendChar(c);
            }
            break;

        case SimpleXML_TagOpen:
            if (c == '/') {
                // Pop followed by Push leaves the stack as it was, but makes sure it holds an
                // entry.
                Push(Pop());
                state = SimpleXML_EndTagName;
            } else if (c == '?') {
                // A "<?...>" drops the pushed return state. SkipToClose then pops whatever lies
                // beneath it, which is Text when the stack is empty.
                Pop();
                state = SimpleXML_SkipToClose;
            } else {
                Push(Pop());
                tagName.Clear();
                attributes.Clear();
                state = SimpleXML_TagName;
                // The first character goes into the token. "<!--", "<![CDATA[" and "<!DOCTYPE" are
                // then told apart from names by the token's contents, checked in TagName.
                token.AppendChar(c);
            }
            break;

        case SimpleXML_TagName:
            if (c == '>') {
                tagName = token;
                token.Clear();
                StartElement();
                state = Pop();
            } else if (c == '/') {
                state = SimpleXML_EmptyTagEnd;
            } else if (c == '-' && token.Equals("!-")) {
                state = SimpleXML_Comment;
            } else if (c == '[' && token.Equals("![CDATA")) {
                token.Clear();
                state = SimpleXML_CData;
            } else if (c == 'E' && token.Equals("!DOCTYP")) {
                token.Clear();
                state = SimpleXML_SkipToClose;
            } else if (IsBlank(c)) {
                tagName = token;
                token.Clear();
                state = SimpleXML_InTag;
            } else {
                token.AppendChar(c);
            }
            break;

        case SimpleXML_InTag:
            if (c == '>') {
                state = Pop();
                StartElement();
            } else if (c == '/') {
                state = SimpleXML_EmptyTagEnd;
            } else if (!IsBlank(c)) {
                state = SimpleXML_AttrName;
                token.AppendChar(c);
            }
            break;

        case SimpleXML_AttrName:
            // A name ended by a blank waits for '='; any other character before the '=' is
            // dropped.
            if (IsBlank(c)) {
                attributeName = token;
                token.Clear();
                state = SimpleXML_AttrWaitEquals;
            } else if (c == '=') {
                attributeName = token;
                token.Clear();
                state = SimpleXML_AttrWaitQuote;
            } else {
                token.AppendChar(c);
            }
            break;

        case SimpleXML_AttrWaitEquals:
            if (c == '=') state = SimpleXML_AttrWaitQuote;
            break;

        case SimpleXML_AttrWaitQuote:
            // An unquoted value is not read: the next quote opens the value.
            if (c == '"' || c == '\'') {
                // The opening quote is remembered, so the other kind of quote may appear inside
                // the value.
                quote = c;
                state = SimpleXML_AttrValue;
            }
            break;

        case SimpleXML_AttrValue:
            if (c == quote) {
                attributeValue = token;
                token.Clear();
                attributes.Append(attributeName, attributeValue);
                state = SimpleXML_InTag;
            } else if (!keepWhitespace && (c == ' ' || c == '\n' || c == '\t')) {
                token.AppendChar(' ');
            } else if (c == '&' && decodeEntities) {
                // The value state is pushed so that ';' returns to it after ResolveEntity appends
                // the character.
                Push(SimpleXML_AttrValue);
                entityName.Clear();
                state = SimpleXML_Entity;
            } else {
                token.AppendChar(c);
            }
            break;

        case SimpleXML_Entity:
            if (c == ';') {
                state = Pop();
                ResolveEntity();
            } else {
                entityName.AppendChar(c);
            }
            break;

        case SimpleXML_EmptyTagEnd:
            // Reached with the character after '/', which is consumed here. For "<br/>" the name
            // is still in the token; for "<a x='1'/>" it was taken at the blank.
            if (tagName.IsEmpty()) tagName = token;
            ++depth;
            NoteRoot();
            OnElementStart(tagName, attributes);
            --depth;
            OnElementEnd(tagName);
            token.Clear();
            attributes.Clear();
            tagName.Clear();
            state = Pop();
            // A self-closing root closes the document at once.
            if (depth == 0) state = SimpleXML_Done;
            break;

        case SimpleXML_EndTagName:
            if (c == '>') {
                state = Pop();
                tagName = token;
                token.Clear();
                --depth;
                // Depth alone decides when the root closes: the end tag's name is passed on as
                // written. Done is set before OnElementEnd runs.
                if (depth == 0) state = SimpleXML_Done;
                OnElementEnd(tagName);
            } else {
                token.AppendChar(c);
            }
            break;

        case SimpleXML_Comment:
            if (c == '>' && token.EndsWith("--")) {
                token.Clear();
                state = Pop();
            } else {
                token.AppendChar(c);
            }
            break;

        case SimpleXML_CData:
            if (c == '>' && token.EndsWith("]]")) {
                // Drops the "]]" so that only the section's content is delivered; the "[CDATA"
                // prefix was cleared on entry.
                token.RemoveFromEnd(2);
                OnText(token);
                token.Clear();
                state = Pop();
            } else {
                token.AppendChar(c);
            }
            break;

        case SimpleXML_SkipToClose:
            if (c == '>') {
                const SimpleXML_State s = Pop();
                // A Text return state becomes Prolog, so characters up to the next '<' are skipped
                // rather than collected.
                state = s == SimpleXML_Text ? SimpleXML_Prolog : s;
            }
            break;

        case SimpleXML_Done: break;
    }
}

}  // namespace Orvel
