@echo off
rem The game for a player, from a double click.
chcp 65001 >nul
cd /d "%~dp0"
tmavina.exe
if errorlevel 1 (
  echo.
  echo Hra skončila s chybou, zpráva je výše.
  pause
)
