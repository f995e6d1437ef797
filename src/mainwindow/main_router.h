#pragma once

#include "mainwindow/main_page.h"

#include <QObject>

namespace zelk {

// Which page the main window shows, whether its glass is dark, and how often the
// native side asked for the first-run guide. One per application; main thread only.
class MainRouter : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool crystalDark READ crystalDark WRITE setCrystalDark NOTIFY crystalDarkChanged)
    Q_PROPERTY(int onboardingRequests READ onboardingRequests NOTIFY onboardingRequestsChanged)

public:
    // crystalDark starts from the setting.
    explicit MainRouter(QObject* parent = nullptr);

    MainPage page() const { return m_page; }
    void setPage(MainPage page);

    bool crystalDark() const { return m_crystalDark; }
    void setCrystalDark(bool dark);

    int onboardingRequests() const { return m_onboardingRequests; }
    // The page watches the counter and opens its guide each time it grows.
    void requestOnboarding();

Q_SIGNALS:
    void pageChanged();
    void crystalDarkChanged();
    void onboardingRequestsChanged();

private:
    MainPage m_page = MainPage::overview;
    bool m_crystalDark;
    int m_onboardingRequests = 0;
};

} // namespace zelk
