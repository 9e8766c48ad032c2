#pragma once
// The command line of each of the program's modes (the game, --simulate,
// --replay, --net-peer) is a table: one row per option with its name, the
// kind of value it takes and the range, the role it is for, where the value
// goes and its row in --help. One parser reads every table, and one printer
// makes every mode's --help from it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "OptionWords.h"
#include "engine/core/TString.h"

namespace OptionTable {

enum class Result {
    Run,         // go on with these options
    Done,        // answered (--help, --version)
    UsageError,  // the message is in the error text
};

enum class Kind : uint8_t {
    Flag,     // takes no value
    Text,     // any value but an empty one; hi > 0: at most hi bytes
    Folder,   // the name of a folder that exists
    Number,   // a whole decimal number from lo to hi
    Custom,   // a value the row's store reads itself; false from it refuses the value
    Help,     // prints the usage: the parse ends
    Answer,   // the row's store answers on the output: the parse ends
    Refused,  // an option of another mode: refused with the row's words (%s: the option)
    Usage,    // no option: a row of --help only (label and help)
    Heading,  // no option: a line of --help (help)
    Rules,    // no option: where --help lists the match rules
};

// What a row's store gets.
struct Value {
    const char* name = nullptr;  // the option
    const char* text = nullptr;  // its value as given (null: a flag)
    int64_t number = 0;          // a Number's value; 1 for a flag
    // For a row that answers: the whole command line and where to answer.
    int argc = 0;
    char** argv = nullptr;
    FILE* out = nullptr;
};

template <class O>
using Store = bool (*)(O& options, const Value& value, Orvel::StringDynA& error);

template <class O>
struct Option {
    const char* name;
    Kind kind;
    int64_t lo, hi;
    Store<O> store;
    // --help: the left column (the option with its value's words) and the
    // text beside it, whose lines after the first stand under the first. No
    // label: the option has no row of its own (it shares one, or is hidden).
    const char* label;
    const char* help;
    // The roles the option is for (a bit each); 0: every role.
    uint8_t roles = 0;
    // What a good value is, as the refusal "NAME: 'VALUE' is not ..." goes on
    // (a printf format given lo and hi); null: the mode's words for a number.
    const char* expects = nullptr;
    // A missing or empty value is refused as a bad one, not as a missing one.
    bool missingIsBad = false;

    constexpr Option For(uint8_t r) const {
        Option o = *this;
        o.roles = r;
        return o;
    }
    constexpr Option Expecting(const char* words) const {
        Option o = *this;
        o.expects = words;
        return o;
    }
    constexpr Option MissingIsBad() const {
        Option o = *this;
        o.missingIsBad = true;
        return o;
    }
    bool TakesValue() const {
        return kind == Kind::Text || kind == Kind::Folder || kind == Kind::Number || kind == Kind::Custom;
    }
};

// Rows.
template <class O>
constexpr Option<O> Flag(const char* name, Store<O> store, const char* label, const char* help) {
    return {name, Kind::Flag, 0, 0, store, label, help};
}
template <class O>
constexpr Option<O> Text(const char* name, Store<O> store, const char* label, const char* help, int64_t maxBytes = 0) {
    return {name, Kind::Text, 0, maxBytes, store, label, help};
}
template <class O>
constexpr Option<O> Folder(const char* name, Store<O> store, const char* label, const char* help) {
    return {name, Kind::Folder, 0, 0, store, label, help};
}
template <class O>
constexpr Option<O> Number(const char* name, int64_t lo, int64_t hi, Store<O> store, const char* label,
                           const char* help) {
    return {name, Kind::Number, lo, hi, store, label, help};
}
template <class O>
constexpr Option<O> Custom(const char* name, Store<O> store, const char* expects, const char* label, const char* help) {
    return Option<O>{name, Kind::Custom, 0, 0, store, label, help}.Expecting(expects);
}
template <class O>
constexpr Option<O> HelpRow(const char* label, const char* help) {
    return {"--help", Kind::Help, 0, 0, nullptr, label, help};
}
template <class O>
constexpr Option<O> Answer(const char* name, Store<O> store, const char* label, const char* help) {
    return {name, Kind::Answer, 0, 0, store, label, help};
}
template <class O>
constexpr Option<O> Refused(const char* name, const char* words) {
    return Option<O>{name, Kind::Refused, 0, 0, nullptr, nullptr, nullptr}.Expecting(words);
}
template <class O>
constexpr Option<O> UsageRow(const char* label, const char* help) {
    return {nullptr, Kind::Usage, 0, 0, nullptr, label, help};
}
template <class O>
constexpr Option<O> Heading(const char* line) {
    return {nullptr, Kind::Heading, 0, 0, nullptr, nullptr, line};
}
template <class O>
constexpr Option<O> RuleList() {
    return {nullptr, Kind::Rules, 0, 0, nullptr, nullptr, nullptr};
}

// Stores: Set<&O::member> puts the value into the member (a text, a number,
// or for a bool whether the number is not 0; a flag counts as 1), and
// SetGiven<&O::member, &O::memberGiven> notes besides that it was given.
template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
    using Class = C;
    using Type = T;
};

template <auto M>
bool Set(typename MemberOf<decltype(M)>::Class& o, const Value& v, Orvel::StringDynA&) {
    using T = typename MemberOf<decltype(M)>::Type;
    if constexpr (std::is_same_v<T, Orvel::StringDynA>)
        (o.*M).Set(v.text);
    else if constexpr (std::is_same_v<T, bool>)
        o.*M = v.number != 0;
    else
        o.*M = static_cast<T>(v.number);
    return true;
}

template <auto M, auto Given>
bool SetGiven(typename MemberOf<decltype(M)>::Class& o, const Value& v, Orvel::StringDynA& error) {
    o.*Given = true;
    return Set<M>(o, v, error);
}

// --res DIR and --data DIR of a mode beside the game, on one row of --help.
template <auto M>
constexpr Option<typename MemberOf<decltype(M)>::Class> ResourceFolderRow() {
    return Folder<typename MemberOf<decltype(M)>::Class>("--res", Set<M>, "--res DIR, --data DIR",
                                                         "resource and DATA folders, as for the game");
}
template <auto M>
constexpr Option<typename MemberOf<decltype(M)>::Class> DataFolderRow() {
    return Folder<typename MemberOf<decltype(M)>::Class>("--data", Set<M>, nullptr, nullptr);
}

// What a mode's parse does beside its rows.
struct ModeText {
    const char* usage;             // --help's first lines
    const char* epilogue;          // --help's last lines
    const char* unknown;           // the refusal of an option not in the table (%s: the option)
    const char* number;            // what a good number is (printf format given lo and hi)
    bool refuseRepeats;            // an option given twice is refused
    bool helpAnywhere;             // --help anywhere, even as another option's value, answers first
    const char* passOver;          // an argument passed over wherever it stands (null: none)
    const char* const* roleNames;  // by role bit: "NAME is for ..." (null: no roles)
};

// --help's parts, the same for every table.
void PrintRow(FILE* to, const char* label, const char* help);
void PrintRuleList(FILE* to);

template <class O>
void PrintUsage(const ModeText& mode, const std::vector<Option<O>>& options, FILE* to) {
    std::fputs(mode.usage, to);
    for (const Option<O>& o : options) {
        if (o.kind == Kind::Heading)
            std::fprintf(to, "%s\n", o.help);
        else if (o.kind == Kind::Rules)
            PrintRuleList(to);
        else if (o.label && o.help)
            PrintRow(to, o.label, o.help);
    }
    std::fputs(mode.epilogue, to);
}

// The row of an option: the first of that name whose roles hold `role`, else
// the first of that name (roleFits false); null when there is none.
template <class O>
const Option<O>* Find(const std::vector<Option<O>>& options, const char* arg, uint8_t role, bool& roleFits) {
    const Option<O>* named = nullptr;
    for (const Option<O>& o : options) {
        if (!o.name || std::strcmp(o.name, arg) != 0) continue;
        if (o.roles == 0 || (o.roles & role)) {
            roleFits = true;
            return &o;
        }
        if (!named) named = &o;
    }
    roleFits = false;
    return named;
}

// --screenshot FILE and --frames N come together: false, with the refusal
// in `error`, when only one of them was given.
bool ScreenshotPaired(const Orvel::StringDynA& screenshotFile, int64_t frames, Orvel::StringDynA& error);

// What a mode's Main does with its parse: true when the program ends here,
// with `exitCode` (`doneCode` after --help or --version; `usageCode` after a
// refusal, which goes to stderr with the line that says how to get help).
bool EndsAfterParse(Result result, const Orvel::StringDynA& error, const char* helpCommand, int doneCode, int usageCode,
                    int& exitCode);

// The refusal of a bad value: "NAME: 'VALUE' is not <words>".
void RefuseValue(Orvel::StringDynA& error, const char* name, const char* value, const char* words, int64_t lo,
                 int64_t hi);

// Reads argv[first..argc) into options by the table, in order: the first
// refusal ends the parse. `role` is the caller's role bit (0 without roles).
template <class O>
Result Parse(const ModeText& mode, const std::vector<Option<O>>& options, int argc, char** argv, int first,
             uint8_t role, O& out, Orvel::StringDynA& error, FILE* answers) {
    if (mode.helpAnywhere)
        for (int i = first; i < argc; ++i)
            if (!std::strcmp(argv[i], "--help")) {
                PrintUsage(mode, options, answers);
                return Result::Done;
            }
    Orvel::StringDynA seen;
    for (int i = first; i < argc; ++i) {
        const char* arg = argv[i];
        if (mode.passOver && !std::strcmp(arg, mode.passOver)) continue;
        bool roleFits = false;
        const Option<O>* o = Find(options, arg, role, roleFits);
        if (o && o->kind == Kind::Help) {
            PrintUsage(mode, options, answers);
            return Result::Done;
        }
        if (mode.refuseRepeats && OptionWords::Repeated(arg, seen, error)) return Result::UsageError;
        if (!o) {
            error.Format(mode.unknown, arg);
            return Result::UsageError;
        }
        if (o->kind == Kind::Refused) {
            error.Format(o->expects, arg);
            return Result::UsageError;
        }
        const char* words = o->expects ? o->expects : mode.number;
        Value v;
        v.name = o->name;
        v.number = 1;
        if (o->TakesValue()) {
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            if (!value || !*value) {
                if (o->missingIsBad)
                    RefuseValue(error, arg, "", words, o->lo, o->hi);
                else
                    error.Format("%s needs a value", arg);
                return Result::UsageError;
            }
            ++i;
            v.text = value;
        }
        if (!roleFits) {
            error.Format("%s is for %s", arg, mode.roleNames ? mode.roleNames[o->roles] : "another role");
            return Result::UsageError;
        }
        switch (o->kind) {
            case Kind::Text:
                if (o->hi > 0 && std::strlen(v.text) > static_cast<size_t>(o->hi)) {
                    error.Format("%s: the value is too long", arg);
                    return Result::UsageError;
                }
                break;
            case Kind::Folder:
                if (!OptionWords::IsFolder(v.text)) {
                    error.Format("%s: '%s' is not a folder", arg, v.text);
                    return Result::UsageError;
                }
                break;
            case Kind::Number:
                if (!OptionWords::ParseNumber(v.text, o->lo, o->hi, v.number)) {
                    RefuseValue(error, arg, v.text, words, o->lo, o->hi);
                    return Result::UsageError;
                }
                break;
            case Kind::Answer:
                v.argc = argc;
                v.argv = argv;
                v.out = answers;
                break;
            default: break;
        }
        error.Clear();
        if (!o->store(out, v, error)) {
            if (error.IsEmpty()) RefuseValue(error, arg, v.text ? v.text : "", words, o->lo, o->hi);
            return Result::UsageError;
        }
        if (o->kind == Kind::Answer) return Result::Done;
    }
    return Result::Run;
}

}  // namespace OptionTable
