#include "polish/polish_step.h"

#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/texts/endpoint.h"
#include "core/texts/polish.h"
#include "core/texts/rewrite.h"
#include "core/texts/route.h"
#include "polish/cloud_account.h"
#include "polish/cloud_polish_service.h"
#include "polish/endpoint_polish_service.h"
#include "polish/local_polish_engine.h"
#include "polish/polish_guard.h"
#include "polish/polish_source.h"
#include "polish/route_choice.h"

namespace zelk {

namespace {

constexpr Duration decisionAge = std::chrono::seconds(600);

QString trimmed(const QString& s) { return text::trimmedWhitespaceAndNewlines(s); }

double ratioMax(ToneLevel tone, const std::optional<QString>& customTone) {
    switch (tone) {
    case ToneLevel::casual:
    case ToneLevel::natural:
    case ToneLevel::written: return 1.3;
    case ToneLevel::formal: return 1.5;
    case ToneLevel::ceremonious: return 1.7;
    case ToneLevel::custom: return customTone && !trimmed(*customTone).isEmpty() ? 1.6 : 1.3;
    }
    return 1.3;
}

} // namespace

PolishStep::PolishStep(Display display, CloudPolishService& cloud, LocalPolishEngine& engine,
                       const PersonalDictionary* dictionary, EndpointPolishService* endpoint)
    : m_display(std::move(display)), m_cloud(cloud), m_engine(engine), m_endpoint(endpoint), m_requests(dictionary) {}

EndpointPolishService& PolishStep::endpoint() { return m_endpoint ? *m_endpoint : EndpointPolishService::shared(); }

bool PolishStep::exceedsRewriteLimits(const QString& selection, const QString& instruction) {
    return CloudRequestBuilder::exceedsRewriteLimits(selection, instruction);
}

QString PolishStep::rewriteTooLongNotice() {
    return uiText(txt::polish::rewriteTooLong{.maxInstruction = CloudRequestBuilder::maxAskInstructionUnits,
                                              .maxText = CloudRequestBuilder::maxTextUnits});
}

QString PolishStep::notice(CloudFailure failure) {
    switch (failure) {
    case CloudFailure::network: return uiText(txt::polish::cloudUnreachableInserted);
    case CloudFailure::quota: return uiText(txt::polish::cloudQuotaInserted);
    case CloudFailure::unavailable: return uiText(txt::polish::cloudUnavailableInserted);
    }
    return {};
}

QString PolishStep::endpointFailedNotice(const EndpointContract::Failure& failure) {
    return uiText(txt::endpoint::polishFailed{.reason = EndpointContract::describe(failure)});
}

QString PolishStep::localModeUnsupportedNotice() { return uiText(txt::polish::localModeUnsupported); }

QString PolishStep::cloudFailedLocalUsedNotice() { return uiText(txt::polish::cloudFailedUsedLocal); }

QString PolishStep::toneFellBackNotice() { return uiText(txt::polish::toneFellBack); }

QString PolishStep::localFailedNotice() { return uiText(txt::polish::localFailed); }

void PolishStep::showPolishing() const {
    if (m_display.polishing)
        m_display.polishing();
}

bool PolishStep::hasServingPlan() {
    m_cloud.refreshIfStale(decisionAge);
    return m_cloud.servingPlan().has_value();
}

Task<bool> PolishStep::cloudSignedIn() {
    Task<CloudAccount::TokenState> asking = m_cloud.account().tokenState();
    co_return co_await std::move(asking) == CloudAccount::TokenState::present;
}

Task<PolishStep::Result> PolishStep::polishIfNeeded(QString text, PolishMode mode, std::optional<QString> targetApp) {
    // Verbatim means no polish and nothing to explain.
    if (mode == PolishMode::raw)
        co_return Result{text, PolishSource::original, std::nullopt};
    const bool structured = mode == PolishMode::prompt || mode == PolishMode::commit || mode == PolishMode::task ||
                            mode == PolishMode::doc || mode == PolishMode::custom;
    if (structured && text::graphemeCount(text) < 7)
        co_return Result{text, PolishSource::original, std::nullopt};

    const ChosenRoute chosen = PolishRouteChoice::chosen();
    if (chosen == ChosenRoute::off)
        co_return Result{text, PolishSource::original, std::nullopt};
    if (chosen == ChosenRoute::endpoint && !Settings::skipPolish()) {
        Task<Result> polishing = endpointPolish(text, mode, targetApp);
        co_return co_await std::move(polishing);
    }

    const bool cloudOff = Settings::cloudPolishUserDisabled() || chosen == ChosenRoute::local;
    // Only a cloud that was set up (signed in) explains its absence; a user who
    // never signed in gets the plain text quietly.
    bool signedIn = false;
    if (!cloudOff) {
        Task<bool> asking = cloudSignedIn();
        signedIn = co_await std::move(asking);
    }
    if (signedIn) {
        Task<void> waiting = m_cloud.awaitFirstStatus(firstStatusWait);
        co_await std::move(waiting);
    }
    const bool officialUsable = !cloudOff && hasServingPlan();
    std::optional<CloudFailure> reason;
    if (signedIn && !(officialUsable || Settings::skipPolish()))
        reason = m_cloud.unusableReason();

    const QList<PolishRoute> routes = PolishSource::currentRoutes(mode, officialUsable, m_cloud, m_engine);
    if (routes.isEmpty()) {
        std::optional<QString> n;
        if (reason)
            n = notice(*reason);
        else if (PolishSource::currentLocalModeUnsupported(mode, officialUsable, m_cloud))
            n = localModeUnsupportedNotice();
        co_return Result{text, PolishSource::original, n};
    }

    std::optional<CloudPolishRequest> request;
    if (routes.contains(PolishRoute::official))
        request = cloudPolishRequest(mode, text, mode == PolishMode::custom ? Settings::customPrompt() : std::nullopt, targetApp);

    std::optional<PolishRoute> lastTried;
    for (PolishRoute route : routes) {
        lastTried = route;
        if (route == PolishRoute::official) {
            if (!request) {
                reason = m_cloud.lastFailure().value_or(CloudFailure::unavailable);
                continue;
            }
            showPolishing();
            if (auto answer = co_await m_cloud.polish(*request))
                co_return Result{*answer, PolishSource::cloud, std::nullopt};
            reason = m_cloud.lastFailure().value_or(CloudFailure::unavailable);
        } else {
            if (auto r = co_await localPolish(text)) {
                std::optional<QString> n;
                if (reason)
                    n = cloudFailedLocalUsedNotice();
                else if (r->toneFellBack)
                    n = toneFellBackNotice();
                co_return Result{r->text, PolishSource::local, n};
            }
        }
    }
    std::optional<QString> n;
    if (lastTried == PolishRoute::local && !reason)
        n = localFailedNotice();
    else if (reason)
        n = notice(*reason);
    co_return Result{text, PolishSource::original, n};
}

Task<PolishStep::Result> PolishStep::endpointPolish(QString text, PolishMode mode, std::optional<QString> targetApp) {
    using Failure = EndpointContract::Failure;
    const auto request =
        m_requests.polish(mode, text, mode == PolishMode::custom ? Settings::customPrompt() : std::nullopt, targetApp);
    if (!request)
        co_return Result{text, PolishSource::original, endpointFailedNotice({Failure::Kind::tooLong, 0, {}})};

    showPolishing();
    EndpointClient::TextCallback onText = [caption = m_display.caption](const QString& soFar) {
        if (caption)
            caption(text::trimmedWhitespaceAndNewlines(soFar));
    };
    EndpointPolishService& service = endpoint();
    Task<EndpointPolishService::ChatResult> asking = service.polish(*request, onText);
    const EndpointPolishService::ChatResult answer = co_await std::move(asking);
    if (answer.failure)
        co_return Result{text, PolishSource::original, endpointFailedNotice(*answer.failure)};

    QString out = trimmed(answer.text);
    if (mode == PolishMode::clean) {
        // The same tidy-up as the local engine's, under the same guard.
        const ToneLevel tone = Settings::toneLevel();
        const std::optional<QString> customTone = Settings::customTonePrompt();
        if (!PolishGuard::validate(text, out, ToneExamples::localFewshotOutputs(tone, customTone), ratioMax(tone, customTone))) {
            qCInfo(Log::app) << "接口润色被输出守卫拦截，回退";
            co_return Result{text, PolishSource::original, endpointFailedNotice({Failure::Kind::rejected, 0, {}})};
        }
    } else if (mode != PolishMode::translate) {
        // Restructured text: a fence around the whole answer is wrapping, not content.
        out = trimmed(EndpointContract::unwrapFence(out));
        if (out.isEmpty())
            co_return Result{text, PolishSource::original, endpointFailedNotice({Failure::Kind::emptyAnswer, 0, {}})};
    }
    co_return Result{out, PolishSource::endpointLabel(PolishEndpoint::load().value_or(PolishEndpoint{}).model), std::nullopt};
}

Task<std::optional<PolishStep::LocalResult>> PolishStep::localPolish(QString text) {
    const ToneLevel tone = Settings::toneLevel();
    const std::optional<QString> customTone = Settings::customTonePrompt();
    const QString key = toneKey(tone);
    const std::optional<QString> toneText = CloudPolishContract::serverToneText(tone, customTone);

    const auto first = co_await localPolishOnce(text, key, toneText);
    if (!first)
        co_return std::nullopt;
    if (PolishGuard::validate(text, *first, ToneExamples::localFewshotOutputs(tone, customTone), ratioMax(tone, customTone)))
        co_return LocalResult{*first, false};
    if (key != QLatin1String("natural") || toneText) {
        qCInfo(Log::app) << "本地润色按所选语气未过守卫，改用自然档重试";
        const auto second = co_await localPolishOnce(text, QStringLiteral("natural"), std::nullopt);
        if (second &&
            PolishGuard::validate(text, *second, ToneExamples::localFewshotOutputs(ToneLevel::natural, std::nullopt), 1.3))
            co_return LocalResult{*second, true};
    }
    qCInfo(Log::app) << "本地润色被输出守卫拦截，回退";
    co_return std::nullopt;
}

Task<std::optional<QString>> PolishStep::localPolishOnce(QString text, QString tone, std::optional<QString> toneText) {
    showPolishing();
    auto accumulated = std::make_shared<QString>();
    std::function<void(const QString&)> onDelta = [accumulated, caption = m_display.caption](const QString& delta) {
        *accumulated += delta;
        if (caption)
            caption(*accumulated);
    };
    Task<std::optional<QString>> polishing = m_engine.polish(text, tone, toneText, onDelta);
    co_return co_await std::move(polishing);
}

std::optional<CloudPolishRequest> PolishStep::cloudPolishRequest(PolishMode mode, const QString& text,
                                                                 const std::optional<QString>& instruction,
                                                                 const std::optional<QString>& targetApp) {
    if (Settings::cloudPolishUserDisabled() || !hasServingPlan())
        return std::nullopt;
    return m_requests.polish(mode, text, instruction, targetApp);
}

std::optional<CloudPolishRequest> PolishStep::translationRequest(const QString& selection, const QString& target) {
    if (Settings::cloudPolishUserDisabled() || !hasServingPlan())
        return std::nullopt;
    return m_requests.translation(selection, target);
}

Task<std::optional<QString>> PolishStep::cloudPolish(std::optional<CloudPolishRequest> request) {
    if (!request)
        co_return std::nullopt;
    showPolishing();
    co_return co_await m_cloud.polish(*request);
}

Task<std::optional<QString>> PolishStep::rewritePrecheck() {
    switch (PolishRouteChoice::chosen()) {
    case ChosenRoute::endpoint: co_return std::nullopt;
    case ChosenRoute::local:
    case ChosenRoute::off: co_return uiText(txt::route::rewriteNeedsCloudOrEndpoint);
    case ChosenRoute::cloud: break;
    }
    const bool cloudOff = Settings::cloudPolishUserDisabled();
    if (cloudOff)
        co_return uiText(txt::rewrite::needsCloud);
    Task<bool> asking = cloudSignedIn();
    if (!co_await std::move(asking))
        co_return uiText(txt::route::rewriteNeedsService);
    if (!m_cloud.status()) {
        Task<void> refreshing = m_cloud.refresh();
        co_await std::move(refreshing);
    }
    m_cloud.refreshIfStale(decisionAge);
    if (m_cloud.servingPlan())
        co_return std::nullopt;
    switch (m_cloud.unusableReason()) {
    case CloudFailure::network: co_return uiText(txt::rewrite::cloudUnreachable);
    case CloudFailure::quota: co_return uiText(txt::rewrite::cloudQuota);
    case CloudFailure::unavailable: break;
    }
    co_return uiText(txt::rewrite::cloudUnavailable);
}

Task<PolishStep::RewriteAnswer> PolishStep::rewrite(QString base, QString instruction, std::optional<QString> lang,
                                                    CancellationToken cancel, std::function<void(const QString&)> onText) {
    if (PolishRouteChoice::chosen() == ChosenRoute::endpoint) {
        Task<RewriteAnswer> asking = endpointRewrite(base, instruction, lang, cancel, std::move(onText));
        co_return co_await std::move(asking);
    }
    Task<RewriteAnswer> asking = cloudRewrite(base, instruction, lang);
    co_return co_await std::move(asking);
}

Task<PolishStep::RewriteAnswer> PolishStep::cloudRewrite(QString base, QString instruction, std::optional<QString> lang) {
    const QString unavailable = uiText(txt::rewrite::cloudServiceUnavailable);
    std::optional<CloudPolishRequest> request;
    if (lang) {
        if (!Settings::cloudPolishUserDisabled())
            m_cloud.refreshIfStale(decisionAge);
        request = translationRequest(base, *lang);
    } else {
        request = cloudPolishRequest(PolishMode::ask, base, instruction, std::nullopt);
    }
    if (!request)
        co_return RewriteAnswer{std::nullopt, {}, m_cloud.servingPlan() ? rewriteTooLongNotice() : unavailable};
    Task<std::optional<QString>> asking = m_cloud.polish(*request);
    const std::optional<QString> answer = co_await std::move(asking);
    if (answer && !answer->isEmpty())
        co_return RewriteAnswer{answer, PolishSource::cloud, {}};
    co_return RewriteAnswer{std::nullopt, {}, unavailable};
}

Task<PolishStep::RewriteAnswer> PolishStep::endpointRewrite(QString base, QString instruction, std::optional<QString> lang,
                                                            CancellationToken cancel,
                                                            std::function<void(const QString&)> onText) {
    using Failure = EndpointContract::Failure;
    auto failed = [](const Failure& f) {
        return RewriteAnswer{std::nullopt, {}, uiText(txt::endpoint::rewriteFailed{.reason = EndpointContract::describe(f)})};
    };
    const auto request =
        lang ? m_requests.translation(base, *lang) : m_requests.polish(PolishMode::ask, base, instruction, std::nullopt);
    if (!request)
        co_return RewriteAnswer{std::nullopt,
                                {},
                                uiText(txt::endpoint::rewriteTooLong{.instruction = CloudRequestBuilder::maxAskInstructionUnits,
                                                                     .text = CloudRequestBuilder::maxTextUnits})};
    Task<EndpointPolishService::ChatResult> asking = endpoint().polish(*request, std::move(onText), cancel);
    const EndpointPolishService::ChatResult answer = co_await std::move(asking);
    if (answer.failure)
        co_return failed(*answer.failure);
    const QString out = trimmed(EndpointContract::unwrapFence(answer.text));
    if (out.isEmpty())
        co_return failed({Failure::Kind::emptyAnswer, 0, {}});
    co_return RewriteAnswer{out, PolishSource::endpointLabel(PolishEndpoint::load().value_or(PolishEndpoint{}).model), {}};
}

} // namespace zelk
