/*
 * Parses arbitrary bytes as an SSPI message and checks the bounds of what is accepted.
 */
#include "fuzz.h"
#include "secure/sspi_framing.h"

void wirehub::fuzz::Run(vek::bytes_view_t input) {
    Tolerate([&] {
        secure::SspiMessage message;
        if (secure::ReadSspiMessage(Tracer(), input, message) != vek::kOk)
            return;
        Require(message.size <= input.size());
        // Buffers must point into the input itself, within the message's size; even a faithful
        // copy would fail.
        for (const secure::SecBuffer& buffer : message.buffers)
            Require(buffer.bytes.data() >= input.data() &&
                    buffer.bytes.data() + buffer.bytes.size() <= input.data() + message.size);
    });
}
