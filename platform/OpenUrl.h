#pragma once
// Hands a web address to the desktop (xdg-open), as a person's click on a
// link in the game asks for.
namespace platform {

// Only plain http:// and https:// addresses of printable ASCII without blanks
// or quotes, at most 2048 characters: anything else could make the opener
// run a local file or a handler of another kind.
bool IsOpenableUrl(const char* url);

// Starts the opener in the background (never through a shell) and does not
// wait for it; false when the address is refused or nothing could be started.
bool OpenUrl(const char* url);

}  // namespace platform
