#pragma once

#include <vek/object.h>

namespace vek {

/// Lets the calling thread act as the user for whom the host works. Optional.
struct IUserImpersonator : Interface<0x7bd1c982> {
    virtual result_t Impersonate() = 0;
    virtual result_t Revert() = 0;
};

/// An identity that a thread can take on.
struct IToken : IObject {
    using Extends = IObject;

    virtual result_t Impersonate() = 0;
};

/// Hands out identities; used when the host has no IUserImpersonator. Optional.
struct ITokenProvider : Interface<0xe5db9697> {
    virtual result_t CreateUserToken(IToken** token) = 0;
    virtual result_t Reserved4() { return kNotImplemented; }
    virtual result_t Reserved5() { return kNotImplemented; }

    /// The token that gives a thread its own identity back.
    virtual result_t CreateRevertToSelfToken(IToken** token) = 0;
};

}  // namespace vek
