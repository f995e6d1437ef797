#pragma once

#include "polish/cloud_polish_contract.h"
#include "polish/endpoint_contract.h"

#include <QList>

namespace zelk::EndpointPrompts {

// The chat messages that ask a general-purpose model for what `request`
// describes (mode, tone, instruction, target language, terms, target app): a
// system message with our instructions and a user message holding the text
// between tags, so the text is edited and never obeyed. Chinese instructions
// for a text with Chinese characters, English ones otherwise.
QList<EndpointContract::Message> messages(const CloudPolishRequest& request);

} // namespace zelk::EndpointPrompts
