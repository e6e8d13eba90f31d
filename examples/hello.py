"""A first look at Orvalis: the Beijing clock, the trading day and the engine log."""
import _orvalis as ov

print("Beijing time:", ov.Now())
print("Trading day: ", ov.TradingDay())
ov.logi("hello from Python")
ov.logw("a warning with {braces} and 中文")
ov.loge("an error line")
ov.logd("a debug line, below the threshold: never written")
