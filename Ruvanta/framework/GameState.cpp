/*
 * Screen helpers that each forward straight to the Application given at construction. The
 * constructor accepts the sounder but does not store it.
 */
#include "framework/GameState.h"

GameState::GameState(Application* app, std::shared_ptr<Sounder>&) : application(app) {}

void GameState::quit() { application->quit(); }

ResourceList& GameState::getResourceList() { return application->getResourceList(); }

TwoFloats& GameState::getScreenSize() { return application->getScreenSize(); }

std::shared_ptr<GlobalData> GameState::getGlobalData() { return application->getGlobalData(); }

void GameState::changeState(const std::wstring& name, const std::wstring& argument) {
    application->changeState(name, argument);
}
