@echo off
rem The room with its overview for the projector, from a double click.
rem Its own texts without diacritics: Wine's cmd reads a batch file in the OEM code page.
chcp 65001 >nul
cd /d "%~dp0"
setlocal EnableDelayedExpansion
set "NAZEV="
set /p "NAZEV=Jmeno mistnosti (Enter = podle pocitace): "
if defined NAZEV (
  tmavina.exe server -prehled -nazev "!NAZEV!"
) else (
  tmavina.exe server -prehled
)
if errorlevel 1 (
  echo.
  echo Mistnost skoncila s chybou, zprava je vyse.
  pause
)
