#pragma once
// A list that grows at the back and shrinks at the front, kept as shared blocks so that a copy
// costs one pointer per block: a copy handed to another thread never sees later changes, and
// the owner copies at most one block when it appends after handing one out. Copies are made and
// changed on the owner's thread; a finished copy may be read on any thread.

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace vc::core::journal {

template <class T, std::size_t BlockSize = 256>
class ChunkedList {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        reference operator*() const { return (*list_)[index_]; }
        pointer operator->() const { return &(*list_)[index_]; }
        reference operator[](difference_type n) const { return (*list_)[index_ + n]; }
        const_iterator& operator++() { ++index_; return *this; }
        const_iterator operator++(int) { const_iterator old = *this; ++index_; return old; }
        const_iterator& operator--() { --index_; return *this; }
        const_iterator operator--(int) { const_iterator old = *this; --index_; return old; }
        const_iterator& operator+=(difference_type n) { index_ += n; return *this; }
        const_iterator& operator-=(difference_type n) { index_ -= n; return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

    private:
        friend class ChunkedList;
        const_iterator(const ChunkedList* list, std::size_t index) : list_(list), index_(index) {}
        const ChunkedList* list_ = nullptr;
        std::size_t index_ = 0;
    };

    ChunkedList() = default;
    ChunkedList(const ChunkedList& other) : blocks_(other.blocks_), skip_(other.skip_), size_(other.size_) {
        other.lastShared_ = true;
        lastShared_ = true;
    }
    ChunkedList& operator=(const ChunkedList& other) {
        if (this != &other) {
            blocks_ = other.blocks_;
            skip_ = other.skip_;
            size_ = other.size_;
            other.lastShared_ = true;
            lastShared_ = true;
        }
        return *this;
    }
    ChunkedList(ChunkedList&&) noexcept = default;
    ChunkedList& operator=(ChunkedList&&) noexcept = default;

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    const T& operator[](std::size_t i) const {
        const std::size_t at = i + skip_;
        return (*blocks_[at / BlockSize])[at % BlockSize];
    }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[size_ - 1]; }
    const_iterator begin() const noexcept { return const_iterator(this, 0); }
    const_iterator end() const noexcept { return const_iterator(this, size_); }

    void push_back(T value) {
        if (blocks_.empty() || blocks_.back()->size() == BlockSize) {
            auto block = std::make_shared<std::vector<T>>();
            block->reserve(BlockSize);
            blocks_.push_back(std::move(block));
            lastShared_ = false;
        } else if (lastShared_) {
            // A copy holds the last block: append to a block of our own.
            auto block = std::make_shared<std::vector<T>>();
            block->reserve(BlockSize);
            *block = *blocks_.back();
            blocks_.back() = std::move(block);
            lastShared_ = false;
        }
        blocks_.back()->push_back(std::move(value));
        ++size_;
    }

    // Drops the n oldest elements (all of them when n ≥ size()).
    void pop_front(std::size_t n = 1) {
        if (n >= size_) {
            clear();
            return;
        }
        skip_ += n;
        size_ -= n;
        const std::size_t whole = skip_ / BlockSize;
        if (whole > 0) {
            blocks_.erase(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(whole));
            skip_ -= whole * BlockSize;
        }
    }

    void clear() noexcept {
        blocks_.clear();
        skip_ = 0;
        size_ = 0;
        lastShared_ = false;
    }

    std::vector<T> ToVector() const { return std::vector<T>(begin(), end()); }

private:
    std::vector<std::shared_ptr<std::vector<T>>> blocks_;
    std::size_t skip_ = 0;  // elements dropped from the first block
    std::size_t size_ = 0;
    mutable bool lastShared_ = false;  // a copy holds the last block
};

}  // namespace vc::core::journal
