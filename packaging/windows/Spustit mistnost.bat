@echo off
rem The room with its overview for the projector, from a double click.
chcp 65001 >nul
cd /d "%~dp0"
setlocal EnableDelayedExpansion
set "NAZEV="
set /p "NAZEV=Jméno místnosti (Enter = podle počítače): "
if defined NAZEV (
  tmavina.exe server -prehled -nazev "!NAZEV!"
) else (
  tmavina.exe server -prehled
)
if errorlevel 1 (
  echo.
  echo Místnost skončila s chybou, zpráva je výše.
  pause
)
