# Lanternby: the two commands of the README, and a few for developers.
# Every target installs what it needs, then builds only what changed.

.PHONY: run test build fuzz assets clean

run:            ## build, start the local service and open the desktop app (or print the browser address)
	@tools/run

test:           ## build and run every test layer; exits non-zero on any failure
	@tools/test

build:          ## build the native programs and the web interface
	@tools/setup && tools/build

fuzz:           ## build the libFuzzer targets with clang and run each for a short while
	@tools/setup && tools/fuzz

assets:         ## regenerate the committed room media under data/ (needs the media tools)
	@tools/setup --assets && tools/assets/generate

clean:
	rm -rf build
