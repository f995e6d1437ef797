#include "mainwindow/main_router.h"

#include "core/settings.h"

namespace zelk {

MainRouter::MainRouter(QObject* parent) : QObject(parent), m_crystalDark(Settings::crystalDark()) {}

void MainRouter::setPage(MainPage page) {
    if (page == m_page)
        return;
    m_page = page;
    Q_EMIT pageChanged();
}

void MainRouter::setCrystalDark(bool dark) {
    if (dark == m_crystalDark)
        return;
    m_crystalDark = dark;
    Q_EMIT crystalDarkChanged();
}

void MainRouter::requestOnboarding() {
    ++m_onboardingRequests;
    Q_EMIT onboardingRequestsChanged();
}

} // namespace zelk
