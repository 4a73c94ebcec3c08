// The entry point: one copy of the program at a time unless the registry
// allows more, the splash while the windows are made, then the event loop;
// a signal that ends the program clears its temporary folders first.
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <clocale>
#include <cstdio>
#include <exception>
#include <random>

#include "app/GLView.h"
#include "app/MainWindow.h"
#include "app/Splash.h"
#include "app/window_forms.h"
#include "model/colors.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/single_instance.h"

static bool second_copy_allowed() {
    int allowed = 0;
    return registry_read_int("HKEY_CURRENT_USER", "Software\\Zelmoranthe", "AllowMultipleInstances", &allowed) &&
           allowed != 0;
}

// Why this copy does not take part in handing files over; it runs all the
// same.
static void say_why(const QString& problem, const char* consequence) {
    fprintf(stderr, "Zelmoranthe: %s; %s.\n", problem.toLocal8Bit().constData(), consequence);
}

static void show_exception(const char* what) {
    QMessageBox::critical(nullptr, "Zelmoranthe", QString::fromLocal8Bit(what));
}

int WinMain(int argc, char** argv) {
    // Ended by a logout, a session manager or kill, the program leaves no
    // temporary folder behind.
    clear_temp_dirs_on_signals();
    TGLView::use_view_format();

    QApplication app(argc, argv);
    // Numbers in files always use a decimal point.
    setlocale(LC_NUMERIC, "C");
    seed_random_colors(std::random_device{}());
    QApplication::setApplicationName("Zelmoranthe");

    bool allowed = second_copy_allowed();
    SingleInstance instance("ZelmorantheMutexString");
    bool first = instance.acquire();
    QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!first && !allowed) {
        // The running copy opens the file: the user's request is not lost.
        if (instance.hand_over(file.isEmpty() ? file : QFileInfo(file).absoluteFilePath())) return 0;
        // Nor is it lost when no copy takes it: this copy starts itself.
        say_why(instance.problem(), "starting another copy");
    }
    if (first && !instance.listen()) say_why(instance.problem(), "later copies will start on their own");

    int result = 0;
    try {
        cmdline_file = file;
        SplashForm = new TSplashForm(nullptr);
        SplashForm->show();
        SplashForm->repaint();
        QApplication::processEvents();
        create_forms();
        QObject::connect(&instance, &SingleInstance::activation_requested, ZelWindow, &TZelWindow::BringToFront);
        QObject::connect(&instance, &SingleInstance::open_requested, ZelWindow, &TZelWindow::QueueOpenRequest);
        delete SplashForm;
        SplashForm = nullptr;
        ZelWindow->show();
        result = app.exec();
    } catch (const std::exception& e) {
        show_exception(e.what());
    } catch (...) {
        show_exception("An unexpected error occurred.");
    }
    delete ZelWindow;
    destroy_forms();
    return result;
}

int main(int argc, char** argv) { return WinMain(argc, argv); }
