#include "asr/asr_error.h"

#include "core/texts/asr.h"

namespace zelk {

ASRError::ASRError(Case c, QString payload) : m_case(c), m_payload(std::move(payload)) { m_what = logDetail().toUtf8(); }

QString ASRError::userMessage() const {
    switch (m_case) {
    case Case::modelNotFound: return uiText(txt::asr::modelNotFound);
    case Case::createFailed: return uiText(txt::asr::engineFailed);
    }
    return {};
}

QString ASRError::logDetail() const {
    const QString name = m_case == Case::modelNotFound ? QStringLiteral("modelNotFound") : QStringLiteral("createFailed");
    return name + QLatin1Char('(') + m_payload + QLatin1Char(')');
}

} // namespace zelk
