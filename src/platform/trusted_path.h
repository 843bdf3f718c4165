#pragma once

#include <optional>
#include <string>

#include "failure.h"
#include "unique_fd.h"

namespace platform {

// A file name in the working folder is something other users may have made: the owner of
// the folder can put a link there that leads anywhere, and a program run by root (or by
// anyone) in that folder must not read or write where the link leads. A name is therefore
// followed only through links that cannot have been planted: links of the user the
// program runs as, and root's. What a walk resolves is held open as the folder that holds
// the file and the file's name in it, so that the name cannot be swapped for a link
// between the check and the use.
class TrustedPlace {
public:
    enum class State {
        Resolved,     // folder() holds name(), which is no link (or does not exist yet)
        ForeignLink,  // a link of another user stands in the way
        Failed,       // the walk failed; error() is the system's errno
    };

    // Walks path from the working folder (or from / when it starts with one).
    explicit TrustedPlace(const std::string& path);
    TrustedPlace(const TrustedPlace&) = delete;
    TrustedPlace& operator=(const TrustedPlace&) = delete;

    State state() const { return m_state; }
    int error() const { return m_error; }
    // A descriptor of the folder (opened as a path only), for the *at() calls.
    int folder() const { return m_folder.get(); }
    const std::string& name() const { return m_name; }
    // Why nothing may be written at the place, when the walk did not resolve it.
    std::optional<Failure> failureToWrite() const;

    // Whether a link of this owner may be followed.
    static bool trustedLinkOwner(unsigned owner);

private:
    void walk(const std::string& path);

    State m_state = State::Failed;
    int m_error = 0;
    UniqueFd m_folder;
    std::string m_name;
};

}  // namespace platform
