@echo off
rem The game for a player, from a double click.
rem Its own texts without diacritics: Wine's cmd reads a batch file in the OEM code page.
chcp 65001 >nul
cd /d "%~dp0"
tmavina.exe
if errorlevel 1 (
  echo.
  echo Hra skoncila s chybou, zprava je vyse.
  pause
)
